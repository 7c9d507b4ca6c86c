// The built program under Wine against the fake runtime, with a recording handler
// registered for web links: what pages make of new windows, links and navigations
// to other schemes reaches the system only as the user and the link rules allow.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/win32/os/executable_path.h"
#include "support/child.h"
#include "support/program_on_fake_runtime.h"
#include "support/url_handler.h"

namespace qv::shell::win32 {
namespace {

using test::ProgramOnFakeRuntime;

// Plays scripted page actions against the built program and checks which addresses leave it and
// which are stopped. Each test writes its script before start(), then reads the fake runtime's
// record through count(). Links that do leave are seen from the other end: the fixture registers
// this very executable as the http and https handler, and the child it becomes appends the link to
// links.txt. The child and the fixture share this event name, so a wait on the event tells the
// test when the file can be read.
constexpr wchar_t kLinkArrived[] = L"Local\\qv-prueba-enlaces-del-programa";

// The handler the system starts: appends the link it was given as a line, then signals.
const bool registered = test::register_child("append-link", [](const std::vector<std::string>& a) {
  // The links file and one link are expected; a link that broke apart at a blank or a quote would
  // change the count and end here.
  if (a.size() != 2) return 2;
  {
    // Append mode keeps the links of earlier children, and the inner block closes the file before
    // the event is set, so a woken test reads the complete line.
    std::ofstream out{std::filesystem::path(a[0]), std::ios::binary | std::ios::app};
    out << a[1] << '\n';
  }
  // The event is opened, not created: it exists only while a fixture holds it, otherwise the child
  // ends with 3.
  HANDLE arrived = OpenEventW(EVENT_MODIFY_STATE, FALSE, kLinkArrived);
  if (arrived == nullptr) return 3;
  SetEvent(arrived);
  CloseHandle(arrived);
  return 0;
});

class ProgramLinks : public ProgramOnFakeRuntime {
 protected:
  void SetUp() override {
    ProgramOnFakeRuntime::SetUp();
    links_ = folder_ / L"links.txt";
    // The system puts the link in place of %1. The quotes around it keep a link with blanks as one
    // argument.
    const std::wstring command = test::quote_argument(executable_path()) +
                                 L" --qv-child append-link " +
                                 test::quote_argument(links_.wstring()) + L" \"%1\"";
    for (const wchar_t* scheme : {L"https", L"http"}) test::register_url_handler(scheme, command);
    // Auto-reset and initially unset: each successful wait uses up the signal, so a second wait
    // needs another SetEvent.
    arrived_ = CreateEventW(nullptr, FALSE, FALSE, kLinkArrived);
    ASSERT_NE(arrived_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, so the handle may still be null.
    if (arrived_ != nullptr) CloseHandle(arrived_);
    ProgramOnFakeRuntime::TearDown();
  }
  // Gives an empty string while no child has created the file.
  std::string links() const {
    std::ifstream in(links_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path links_;
  HANDLE arrived_ = nullptr;
};

TEST_F(ProgramLinks, OnlyTheUsersNewWindowsAndEncodedLinksReachTheBrowser) {
  // A window the page opens on its own, then one the user clicked for, then a link
  // the page wrote with a quote and blanks, as the bridge script passes it on.
  std::ofstream(script_)
      << "new-window https://elsewhere.example/sin-clic script\n"
         "new-window https://elsewhere.example/con-clic user\n"
         "call 100 qorva://localhost/index.html qorva://localhost/index.html qv_open_external "
         "{\"url\":\"https://elsewhere.example/a\\\" b?q=uno dos\"}\n";
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_for([&] { return count(R"(/sin-clic","user":false,"handled":true)") == 1; }))
      << "the page's own new window was not asked for";
  ASSERT_TRUE(wait_for([&] { return count(R"(/con-clic","user":true,"handled":true)") == 1; }))
      << "the user's new window was not asked for";
  // The first link to arrive must be the clicked one; had the page's own window been let out, its
  // line would show in this exact comparison.
  ASSERT_EQ(WaitForSingleObject(arrived_, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(links(), "https://elsewhere.example/con-clic\n");
  ASSERT_EQ(WaitForSingleObject(arrived_, 30000), WAIT_OBJECT_0);
  // The quote became %22 and the blanks %20. A raw quote would have closed the quoted %1 in the
  // handler's command early.
  EXPECT_EQ(links(),
            "https://elsewhere.example/con-clic\n"
            "https://elsewhere.example/a%22%20b?q=uno%20dos\n");
}

TEST_F(ProgramLinks, NoFrameGoesToASchemeOfAnotherProgram) {
  std::ofstream(script_) << "frame-navigate data:text/html,hola\n"
                            "frame-navigate search-ms:query=x\n"
                            "frame-navigate ms-msdt:/id\n"
                            "navigate ms-msdt:/id\n";
  ASSERT_TRUE(start());
  // The top-level navigation is last in the script. The "event" prefix keeps the frame's
  // navigation to the same address out of this count.
  ASSERT_TRUE(wait_for([&] {
    return count(R"("event":"NavigationStarting","uri":"ms-msdt:/id",)") == 1;
  })) << "the page's navigation was not asked for";
  EXPECT_EQ(count(R"("NavigationStarting","uri":"ms-msdt:/id","cancel":true)"), 1u);
  // A data: page stays inside the frame and goes ahead, while both schemes that would start
  // another program are cancelled.
  EXPECT_EQ(count(R"("FrameNavigationStarting","uri":"data:text/html,hola","cancel":false)"), 1u);
  EXPECT_EQ(count(R"("FrameNavigationStarting","uri":"search-ms:query=x","cancel":true)"), 1u);
  EXPECT_EQ(count(R"("FrameNavigationStarting","uri":"ms-msdt:/id","cancel":true)"), 1u);
}

TEST_F(ProgramLinks, TheRuntimeHandsNoSchemeToAnotherProgram) {
  std::ofstream(script_) << "launch ms-msdt:/id user\n"
                            "launch mailto:ana@example.test\n";
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_for([&] {
    return count(R"("event":"LaunchingExternalUriScheme","uri":"mailto:ana@example.test")") == 1;
  })) << "the second launch was not played";
  // One event in total, and the next check finds that same one cancelled: the user's click does
  // not let the scheme through.
  EXPECT_EQ(count(R"("LaunchingExternalUriScheme","uri":"ms-msdt:/id",)"), 1u);
  EXPECT_EQ(
      count(
          R"("LaunchingExternalUriScheme","uri":"ms-msdt:/id","origin":"qorva://localhost","cancel":true)"),
      1u);
  EXPECT_EQ(count(R"("uri":"mailto:ana@example.test","origin":"qorva://localhost","cancel":true)"),
            1u);
  // Cancelling must also keep the runtime from putting its own question to the user.
  EXPECT_EQ(count(R"("event":"ExternalLaunchAsked")"), 0u);
}

TEST_F(ProgramLinks, AnOlderRuntimeWithoutTheLaunchEventStillServesThePage) {
  std::ofstream(script_)
      << "old-runtime 17\n"
         "call 200 qorva://localhost/index.html qorva://localhost/index.html qv_app_info {}\n"
         "wait reply 200\n";
  ASSERT_TRUE(start());
  ASSERT_TRUE(wait_for([&] { return count(R"({"event":"Answer","id":200,)") == 1; }))
      << "the page's call was not answered";
  // The program asked for the newer interface once, was refused, and so never subscribed to the
  // launch event, yet the call above was answered.
  EXPECT_EQ(count(R"("event":"NoInterface","interface":"ICoreWebView2_18")"), 1u);
  EXPECT_EQ(count(R"("add_LaunchingExternalUriScheme")"), 0u);
}

}  // namespace
}  // namespace qv::shell::win32
