// The toast sender's whole path, against a stand-in for the runtime's classes
// (Wine has none): the notifier comes for the program's application user model
// ID, the XML that toast_xml gives is loaded whole into a document of its own for
// each toast, the toast made from that document is the one handed over, the
// manager and the toast factory are activated once, and a step the runtime
// refuses is a failure that names its code.
#include <windows.h>

#include <winstring.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/win32/notifications/toast_notifier.h"
#include "shell/win32/notifications/toast_xml.h"
#include "shell/win32/os/com.h"

namespace qv::shell::win32 {
namespace {

namespace dom = ABI::Windows::Data::Xml::Dom;
namespace notifications = ABI::Windows::UI::Notifications;

// What the stand-in saw, and what it answers.
struct Runtime {
  std::vector<std::wstring> factories;  // class names asked for
  int documents = 0;
  std::vector<std::wstring> app_ids;
  std::vector<std::wstring> loaded;  // each document's XML
  std::vector<std::wstring> shown;   // the XML of each toast handed over
  HRESULT load_answer = S_OK;
  HRESULT show_answer = S_OK;
};

std::wstring text_of(HSTRING value) {
  UINT32 size = 0;
  const wchar_t* raw = WindowsGetStringRawBuffer(value, &size);
  return std::wstring(raw, size);
}

// IUnknown and IInspectable for one interface; more through also().
template <class I>
class Fake : public I {
 public:
  virtual ~Fake() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == __uuidof(I) || iid == __uuidof(IInspectable) || iid == __uuidof(IUnknown)) {
      *out = static_cast<I*>(this);
      this->AddRef();
      return S_OK;
    }
    return also(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }

 protected:
  virtual HRESULT also(REFIID, void** out) {
    *out = nullptr;
    return E_NOINTERFACE;
  }

 private:
  ULONG refs_ = 1;
};

// The document's DOM side: only handed on, so only its text matters.
class FakeDom final : public Fake<dom::IXmlDocument> {
 public:
  std::wstring xml;
  HRESULT STDMETHODCALLTYPE get_Doctype(dom::IXmlDocumentType**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Implementation(dom::IXmlDomImplementation**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_DocumentElement(dom::IXmlElement**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateElement(HSTRING, dom::IXmlElement**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateDocumentFragment(dom::IXmlDocumentFragment**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateTextNode(HSTRING, dom::IXmlText**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateComment(HSTRING, dom::IXmlComment**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateProcessingInstruction(HSTRING, HSTRING,
                                                        dom::IXmlProcessingInstruction**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateAttribute(HSTRING, dom::IXmlAttribute**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateEntityReference(HSTRING, dom::IXmlEntityReference**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetElementsByTagName(HSTRING, dom::IXmlNodeList**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateCDataSection(HSTRING, dom::IXmlCDataSection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_DocumentUri(HSTRING*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateAttributeNS(IInspectable*, HSTRING,
                                              dom::IXmlAttribute**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateElementNS(IInspectable*, HSTRING, dom::IXmlElement**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetElementById(HSTRING, dom::IXmlElement**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ImportNode(dom::IXmlNode*, boolean, dom::IXmlNode**) override {
    return E_NOTIMPL;
  }
};

// An XmlDocument as activated: its loader, with its DOM side beside it.
class FakeDocument final : public Fake<dom::IXmlDocumentIO> {
 public:
  explicit FakeDocument(Runtime& runtime) : runtime_(runtime), dom_(new FakeDom) {}
  ~FakeDocument() override { dom_->Release(); }
  HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) override {
    runtime_.loaded.push_back(text_of(xml));
    if (FAILED(runtime_.load_answer)) return runtime_.load_answer;
    dom_->xml = text_of(xml);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE LoadXmlWithSettings(HSTRING, dom::IXmlLoadSettings*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SaveToFileAsync(IInspectable*, IInspectable**) override {
    return E_NOTIMPL;
  }

 protected:
  HRESULT also(REFIID iid, void** out) override { return dom_->QueryInterface(iid, out); }

 private:
  Runtime& runtime_;
  FakeDom* dom_;
};

class FakeToast final : public Fake<notifications::IToastNotification> {
 public:
  explicit FakeToast(std::wstring xml) : xml(std::move(xml)) {}
  std::wstring xml;
  HRESULT STDMETHODCALLTYPE get_Content(dom::IXmlDocument**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ExpirationTime(IInspectable*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ExpirationTime(IInspectable**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_Dismissed(IUnknown*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_Dismissed(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_Activated(IUnknown*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_Activated(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_Failed(IUnknown*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_Failed(EventRegistrationToken) override { return E_NOTIMPL; }
};

class FakeToasts final : public Fake<notifications::IToastNotificationFactory> {
 public:
  HRESULT STDMETHODCALLTYPE CreateToastNotification(
      dom::IXmlDocument* content, notifications::IToastNotification** value) override {
    *value = new FakeToast(static_cast<FakeDom*>(content)->xml);
    return S_OK;
  }
};

class FakeNotifier final : public Fake<notifications::IToastNotifier> {
 public:
  explicit FakeNotifier(Runtime& runtime) : runtime_(runtime) {}
  HRESULT STDMETHODCALLTYPE Show(notifications::IToastNotification* toast) override {
    if (FAILED(runtime_.show_answer)) return runtime_.show_answer;
    runtime_.shown.push_back(static_cast<FakeToast*>(toast)->xml);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Hide(notifications::IToastNotification*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Setting(enum notifications::NotificationSetting*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE AddToSchedule(notifications::IScheduledToastNotification*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  RemoveFromSchedule(notifications::IScheduledToastNotification*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetScheduledToastNotifications(IInspectable**) override {
    return E_NOTIMPL;
  }

 private:
  Runtime& runtime_;
};

class FakeManager final : public Fake<notifications::IToastNotificationManagerStatics> {
 public:
  explicit FakeManager(Runtime& runtime) : runtime_(runtime) {}
  HRESULT STDMETHODCALLTYPE CreateToastNotifier(notifications::IToastNotifier**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  CreateToastNotifierWithId(HSTRING id, notifications::IToastNotifier** out) override {
    runtime_.app_ids.push_back(text_of(id));
    *out = new FakeNotifier(runtime_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTemplateContent(enum notifications::ToastTemplateType,
                                               dom::IXmlDocument**) override {
    return E_NOTIMPL;
  }

 private:
  Runtime& runtime_;
};

RuntimeActivation stand_in(Runtime& runtime) {
  return {[&runtime](HSTRING name, REFIID iid, void** out) -> HRESULT {
            *out = nullptr;
            std::wstring class_name = text_of(name);
            runtime.factories.push_back(class_name);
            if (class_name == L"Windows.UI.Notifications.ToastNotificationManager" &&
                iid == __uuidof(notifications::IToastNotificationManagerStatics)) {
              *out = static_cast<notifications::IToastNotificationManagerStatics*>(
                  new FakeManager(runtime));
              return S_OK;
            }
            if (class_name == L"Windows.UI.Notifications.ToastNotification" &&
                iid == __uuidof(notifications::IToastNotificationFactory)) {
              *out = static_cast<notifications::IToastNotificationFactory*>(new FakeToasts);
              return S_OK;
            }
            return REGDB_E_CLASSNOTREG;
          },
          [&runtime](HSTRING name, IInspectable** out) -> HRESULT {
            *out = nullptr;
            if (text_of(name) != L"Windows.Data.Xml.Dom.XmlDocument") return REGDB_E_CLASSNOTREG;
            ++runtime.documents;
            *out = new FakeDocument(runtime);
            return S_OK;
          }};
}

TEST(ToastNotifierPath, HandsTheWholeXmlToTheNotifierOfTheProgramsId) {
  Runtime runtime;
  ToastNotifier toast("com.mirtalo.messenger", stand_in(runtime));
  const std::string title(80, 'T');
  const std::string body = "¿Vienes? " + std::string(230, 'b') + " <fin>";
  ASSERT_TRUE(toast.notify(title, body).ok());
  ASSERT_TRUE(toast.notify("Luis", "Adiós & hasta luego").ok());

  auto first = toast_xml(title, body);
  auto second = toast_xml("Luis", "Adiós & hasta luego");
  ASSERT_TRUE(first.ok() && second.ok());
  const std::vector<std::wstring> expected = {first.value(), second.value()};
  EXPECT_EQ(runtime.loaded, expected);
  EXPECT_EQ(runtime.shown, expected);
  EXPECT_EQ(runtime.app_ids, std::vector<std::wstring>{L"com.mirtalo.messenger"});
  // The manager and the factory once; a document for each toast.
  const std::vector<std::wstring> classes = {L"Windows.UI.Notifications.ToastNotificationManager",
                                             L"Windows.UI.Notifications.ToastNotification"};
  EXPECT_EQ(runtime.factories, classes);
  EXPECT_EQ(runtime.documents, 2);
}

TEST(ToastNotifierPath, AStepTheRuntimeRefusesIsAFailureWithItsCode) {
  struct Case {
    const char* step;
    HRESULT Runtime::*answer;
    HRESULT code;
    const char* text;
  };
  const Case cases[] = {
      {"LoadXml", &Runtime::load_answer, static_cast<HRESULT>(0xC00CE50D),
       "el sistema no aceptó el XML del aviso (0xC00CE50D)"},
      {"Show", &Runtime::show_answer, E_FAIL, "el sistema no aceptó el aviso (0x80004005)"},
  };
  for (const Case& c : cases) {
    Runtime runtime;
    runtime.*c.answer = c.code;
    ToastNotifier toast("com.mirtalo.messenger", stand_in(runtime));
    auto result = toast.notify("Ana", "Hola");
    ASSERT_FALSE(result.ok()) << c.step;
    EXPECT_EQ(result.error(), c.text) << c.step;
    EXPECT_FALSE(toast.api_absent()) << c.step;
    EXPECT_TRUE(runtime.shown.empty()) << c.step;
  }
}

}  // namespace
}  // namespace qv::shell::win32
