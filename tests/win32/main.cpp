// The Windows test program: GoogleTest, or one of the child modes of support/child.h.
#include <gtest/gtest.h>

#include "support/child.h"

int main(int argc, char** argv) {
  if (int code = qv::test::run_child_mode(argc, argv); code >= 0) return code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
