/*
 * Each notify turns title and body into XML, has reach activate whatever is still missing of
 * notifier_ and toasts_, loads the XML through document_of, and makes and shows the toast. The two
 * members are kept for later calls, while the document and the toast belong to one call. Failed
 * class activations go through not_activated, which sets absent_ when the class does not exist on
 * this system; after that, notify returns at its first check. Other failures leave absent_ unset,
 * so the next call tries again.
 */
#include "shell/win32/notifications/toast_notifier.h"

#include <winstring.h>

#include <string_view>
#include <utility>

#include "shell/win32/notifications/toast_xml.h"
#include "shell/win32/os/wide.h"

namespace qv::shell::win32 {
namespace {

namespace dom = ABI::Windows::Data::Xml::Dom;
namespace notifications = ABI::Windows::UI::Notifications;

constexpr wchar_t kManagerClass[] = L"Windows.UI.Notifications.ToastNotificationManager";
constexpr wchar_t kToastClass[] = L"Windows.UI.Notifications.ToastNotification";
constexpr wchar_t kXmlDocumentClass[] = L"Windows.Data.Xml.Dom.XmlDocument";

// What an activation answers on a system without the class: nothing a later try
// would change.
bool class_absent(HRESULT result) {
  // Other codes count as passing: CO_E_NOTINITIALIZED, say, is not listed, so the next notify
  // activates again.
  return result == REGDB_E_CLASSNOTREG || result == CLASS_E_CLASSNOTAVAILABLE ||
         result == E_NOTIMPL || result == E_NOINTERFACE;
}

// A string of the runtime's own, deleted with its owner.
class HString {
 public:
  HString() = default;
  // A null HSTRING is the runtime's empty string, and deleting it does nothing, so an unassigned
  // object needs no check.
  ~HString() { WindowsDeleteString(value_); }
  HString(const HString&) = delete;
  HString& operator=(const HString&) = delete;

  HRESULT assign(std::wstring_view text) {
    WindowsDeleteString(value_);
    // Cleared before the new string is made, so a failed creation cannot leave the deleted handle
    // for the destructor to delete a second time.
    value_ = nullptr;
    return WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &value_);
  }
  HSTRING get() const { return value_; }

 private:
  HSTRING value_ = nullptr;
};

std::string narrowed(std::wstring_view text) {
  return narrow(text).value_or(std::string());
}

}  // namespace

ToastNotifier::ToastNotifier(std::string app_id, RuntimeActivation activation)
    : app_id_(std::move(app_id)), activation_(std::move(activation)) {}

// A class the system lacks stays lacking: remembered for the rest of the session.
Error ToastNotifier::not_activated(std::wstring_view class_name, HRESULT result) {
  std::string why = hresult_text("no se pudo activar " + narrowed(class_name), result);
  if (!class_absent(result)) return fail(why);
  // The whole text is stored, so this call and the later ones fail with the same words. From here
  // api_absent() is true, and FallbackNotifier goes straight to the balloon.
  absent_ = "las notificaciones del sistema no están disponibles: " + why;
  return fail(*absent_);
}

// The notifier and the toast factory, activated once and kept.
Result<void> ToastNotifier::reach() {
  // One can be held without the other: if the notifier was made but the factory failed, the next
  // call retries only the factory.
  if (notifier_ && toasts_) return {};
  auto activate = [this](std::wstring_view name, REFIID iid, void** out) -> Result<void> {
    HString class_name;
    if (HRESULT made = class_name.assign(name); FAILED(made))
      return fail(hresult_text("no se pudo crear el nombre de la clase", made));
    HRESULT result = activation_.factory(class_name.get(), iid, out);
    // Success with a null pointer is a failure too. Its result is a success code, which
    // class_absent does not list, so it is not remembered as a missing class.
    if (SUCCEEDED(result) && *out != nullptr) return {};
    return not_activated(name, result);
  };
  if (!notifier_) {
    auto id = widen(app_id_);
    // A bad ID fails before anything is activated and does not set absent_, as it says nothing
    // about the system.
    if (!id || id->empty()) return fail("identificador de la aplicación no válido para los avisos");
    // Needed only to make the notifier, so it is released at the end of this block.
    Com<notifications::IToastNotificationManagerStatics> manager;
    auto activated =
        activate(kManagerClass, __uuidof(notifications::IToastNotificationManagerStatics),
                 reinterpret_cast<void**>(manager.put()));
    if (!activated) return activated;
    HString app;
    if (HRESULT made = app.assign(*id); FAILED(made))
      return fail(hresult_text("no se pudo crear el identificador de la aplicación", made));
    HRESULT created = manager->CreateToastNotifierWithId(app.get(), notifier_.put());
    if (FAILED(created) || !notifier_) {
      // notifier_ must be empty after a failure, or the check at the top of reach would take it as
      // ready.
      notifier_.reset();
      return fail(hresult_text("no se pudo crear el notificador de avisos del sistema", created));
    }
  }
  if (!toasts_) {
    auto activated = activate(kToastClass, __uuidof(notifications::IToastNotificationFactory),
                              reinterpret_cast<void**>(toasts_.put()));
    if (!activated) {
      toasts_.reset();
      return activated;
    }
  }
  return {};
}

// A document of its own for each toast, holding its XML.
Result<Com<dom::IXmlDocument>> ToastNotifier::document_of(const std::wstring& xml) {
  HString document_class;
  if (HRESULT made = document_class.assign(kXmlDocumentClass); FAILED(made))
    return fail(hresult_text("no se pudo crear el nombre de la clase", made));
  // One object seen through three interfaces: activation gives IInspectable, IXmlDocumentIO loads
  // the text, and IXmlDocument is what the toast factory takes. Each pointer holds its own
  // reference, so the returned document outlives instance and loader.
  Com<IInspectable> instance;
  HRESULT result = activation_.instance(document_class.get(), instance.put());
  if (FAILED(result) || !instance) return not_activated(kXmlDocumentClass, result);
  Com<dom::IXmlDocumentIO> loader;
  // E_NOINTERFACE here fails this toast only: it does not pass through not_activated, so absent_
  // stays unset.
  result = instance->QueryInterface(__uuidof(dom::IXmlDocumentIO),
                                    reinterpret_cast<void**>(loader.put()));
  if (FAILED(result) || !loader)
    return fail(hresult_text("el documento XML del sistema no se puede cargar", result));
  HString text;
  if (HRESULT made = text.assign(xml); FAILED(made))
    return fail(hresult_text("no se pudo crear el texto del aviso", made));
  result = loader->LoadXml(text.get());
  if (FAILED(result)) return fail(hresult_text("el sistema no aceptó el XML del aviso", result));
  Com<dom::IXmlDocument> document;
  result = instance->QueryInterface(__uuidof(dom::IXmlDocument),
                                    reinterpret_cast<void**>(document.put()));
  if (FAILED(result) || !document)
    return fail(hresult_text("el documento XML del sistema no se puede usar", result));
  return document;
}

Result<void> ToastNotifier::notify(const std::string& title, const std::string& body) {
  if (absent_) return fail(*absent_);
  // Built before the system is reached, so text that is not UTF-8 fails without activating
  // anything.
  auto xml = toast_xml(title, body);
  if (!xml) return fail(xml.error());
  auto reached = reach();
  if (!reached) return reached;
  auto document = document_of(xml.value());
  if (!document) return fail(document.error());
  Com<notifications::IToastNotification> toast;
  // toasts_ and notifier_ are both set here, since reach succeeds only with the two of them.
  HRESULT result = toasts_->CreateToastNotification(document.value().get(), toast.put());
  if (FAILED(result) || !toast)
    return fail(hresult_text("no se pudo crear el aviso del sistema", result));
  result = notifier_->Show(toast.get());
  if (FAILED(result)) return fail(hresult_text("el sistema no aceptó el aviso", result));
  return {};
}

}  // namespace qv::shell::win32
