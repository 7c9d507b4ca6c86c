// Notifications as the system's own toasts, through the Windows Runtime
// notification API: the toast manager gives a notifier for the program's
// application user model ID, the toast's XML is loaded into an XML document, and
// the toast made from it is handed to the notifier. Runs on the UI thread, a
// single-threaded apartment.
#pragma once

#include <windows.h>

#include <roapi.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/facilities.h"
#include "shell/win32/os/com.h"
#include "toast_api.h"

namespace qv::shell::win32 {

// How the sender reaches the runtime's classes: the system's own calls unless a
// test puts something between.
struct RuntimeActivation {
  std::function<HRESULT(HSTRING class_name, REFIID iid, void** factory)> factory =
      [](HSTRING class_name, REFIID iid, void** factory) {
        return RoGetActivationFactory(class_name, iid, factory);
      };
  std::function<HRESULT(HSTRING class_name, IInspectable** instance)> instance =
      [](HSTRING class_name, IInspectable** instance) {
        return RoActivateInstance(class_name, instance);
      };
};

class ToastNotifier final : public Notifier {
 public:
  // app_id: the application user model ID the process carries.
  explicit ToastNotifier(std::string app_id, RuntimeActivation activation = {});
  // Succeeds once the system has taken the toast; whether it shows it is the
  // system's affair.
  Result<void> notify(const std::string& title, const std::string& body) override;
  // True once the system turned out to have no toast API (its classes not
  // registered or not implemented); every later notify fails at once, with the
  // same text.
  bool api_absent() const { return absent_.has_value(); }

 private:
  Result<void> reach();
  Error not_activated(std::wstring_view class_name, HRESULT result);
  Result<Com<ABI::Windows::Data::Xml::Dom::IXmlDocument>> document_of(const std::wstring& xml);

  std::string app_id_;
  RuntimeActivation activation_;
  Com<ABI::Windows::UI::Notifications::IToastNotifier> notifier_;
  Com<ABI::Windows::UI::Notifications::IToastNotificationFactory> toasts_;
  std::optional<std::string> absent_;
};

}  // namespace qv::shell::win32
