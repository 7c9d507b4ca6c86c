// Test builds: the certificate the servers' test doubles present, accepted for the
// two server hosts only, as the Linux build accepts it.
#pragma once

#include <string>
#include <string_view>

namespace qv::shell::win32 {

// The base64 body of the first certificate in PEM text, without its lines' breaks
// or spaces; "" when there is none. Two PEM texts of one certificate give the same.
std::string pem_certificate_body(std::string_view pem);

}  // namespace qv::shell::win32
