// Our toast API declarations (widl's output for src/shell/win32/toast_api.idl)
// against the system's metadata, written down here on their own: each interface's
// IID and its methods in vtable order, after IInspectable's six slots. The slots are
// read from the compiler's own layout, the IIDs from both __uuidof and the IID_
// symbols.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "support/vtable_slot.h"
#include "toast_api.h"

namespace qv::shell::win32 {
namespace {

namespace dom = ABI::Windows::Data::Xml::Dom;
namespace notifications = ABI::Windows::UI::Notifications;

using test::vtable_slot;

std::string text_of(const GUID& id) {
  char out[40];
  std::snprintf(out, sizeof out, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return out;
}

struct Method {
  const char* name;
  std::optional<std::size_t> slot;
};

struct Interface {
  const char* name;
  const char* iid;  // from the metadata
  GUID uuid_of;     // compiled
  GUID iid_symbol;  // compiled
  bool inspectable;
  std::vector<Method> methods;  // in the metadata's order
};

#define QV_METHOD(I, M)    \
  Method {                 \
#M, vtable_slot(&I::M) \
  }
#define QV_INTERFACE(NS, I, IID, ...)                                                     \
  Interface {                                                                             \
#I, IID, __uuidof(NS::I), IID_##NS##_##I, std::is_base_of_v < IInspectable, NS::I>, { \
      __VA_ARGS__                                                                         \
    }                                                                                     \
  }

// The C names of the IID symbols, by namespace.
#define IID_dom_IXmlDocument IID___x_ABI_CWindows_CData_CXml_CDom_CIXmlDocument
#define IID_dom_IXmlDocumentIO IID___x_ABI_CWindows_CData_CXml_CDom_CIXmlDocumentIO
#define IID_notifications_IToastNotification \
  IID___x_ABI_CWindows_CUI_CNotifications_CIToastNotification
#define IID_notifications_IToastNotificationFactory \
  IID___x_ABI_CWindows_CUI_CNotifications_CIToastNotificationFactory
#define IID_notifications_IToastNotifier IID___x_ABI_CWindows_CUI_CNotifications_CIToastNotifier
#define IID_notifications_IToastNotificationManagerStatics \
  IID___x_ABI_CWindows_CUI_CNotifications_CIToastNotificationManagerStatics

// Windows.UI.Notifications and Windows.Data.Xml.Dom, as the system's metadata has them.
std::vector<Interface> facts() {
  using dom::IXmlDocument;
  using dom::IXmlDocumentIO;
  using notifications::IToastNotification;
  using notifications::IToastNotificationFactory;
  using notifications::IToastNotificationManagerStatics;
  using notifications::IToastNotifier;
  return {
      QV_INTERFACE(notifications, IToastNotificationManagerStatics,
                   "50ac103f-d235-4598-bbef-98fe4d1a3ad4",
                   QV_METHOD(IToastNotificationManagerStatics, CreateToastNotifier),
                   QV_METHOD(IToastNotificationManagerStatics, CreateToastNotifierWithId),
                   QV_METHOD(IToastNotificationManagerStatics, GetTemplateContent)),
      QV_INTERFACE(notifications, IToastNotifier, "75927b93-03f3-41ec-91d3-6e5bac1b38e7",
                   QV_METHOD(IToastNotifier, Show), QV_METHOD(IToastNotifier, Hide),
                   QV_METHOD(IToastNotifier, get_Setting), QV_METHOD(IToastNotifier, AddToSchedule),
                   QV_METHOD(IToastNotifier, RemoveFromSchedule),
                   QV_METHOD(IToastNotifier, GetScheduledToastNotifications)),
      QV_INTERFACE(notifications, IToastNotification, "997e2675-059e-4e60-8b06-1760917c8b80",
                   QV_METHOD(IToastNotification, get_Content),
                   QV_METHOD(IToastNotification, put_ExpirationTime),
                   QV_METHOD(IToastNotification, get_ExpirationTime),
                   QV_METHOD(IToastNotification, add_Dismissed),
                   QV_METHOD(IToastNotification, remove_Dismissed),
                   QV_METHOD(IToastNotification, add_Activated),
                   QV_METHOD(IToastNotification, remove_Activated),
                   QV_METHOD(IToastNotification, add_Failed),
                   QV_METHOD(IToastNotification, remove_Failed)),
      QV_INTERFACE(notifications, IToastNotificationFactory, "04124b20-82c6-4229-b109-fd9ed4662b53",
                   QV_METHOD(IToastNotificationFactory, CreateToastNotification)),
      QV_INTERFACE(
          dom, IXmlDocument, "f7f3a506-1e87-42d6-bcfb-b8c809fa5494",
          QV_METHOD(IXmlDocument, get_Doctype), QV_METHOD(IXmlDocument, get_Implementation),
          QV_METHOD(IXmlDocument, get_DocumentElement), QV_METHOD(IXmlDocument, CreateElement),
          QV_METHOD(IXmlDocument, CreateDocumentFragment), QV_METHOD(IXmlDocument, CreateTextNode),
          QV_METHOD(IXmlDocument, CreateComment),
          QV_METHOD(IXmlDocument, CreateProcessingInstruction),
          QV_METHOD(IXmlDocument, CreateAttribute), QV_METHOD(IXmlDocument, CreateEntityReference),
          QV_METHOD(IXmlDocument, GetElementsByTagName),
          QV_METHOD(IXmlDocument, CreateCDataSection), QV_METHOD(IXmlDocument, get_DocumentUri),
          QV_METHOD(IXmlDocument, CreateAttributeNS), QV_METHOD(IXmlDocument, CreateElementNS),
          QV_METHOD(IXmlDocument, GetElementById), QV_METHOD(IXmlDocument, ImportNode)),
      QV_INTERFACE(dom, IXmlDocumentIO, "6cd0e74e-ee65-4489-9ebf-ca43e87ba637",
                   QV_METHOD(IXmlDocumentIO, LoadXml),
                   QV_METHOD(IXmlDocumentIO, LoadXmlWithSettings),
                   QV_METHOD(IXmlDocumentIO, SaveToFileAsync)),
  };
}

// IUnknown's three methods and IInspectable's three come first.
constexpr std::size_t kFirstSlot = 6;

TEST(ToastApi, EveryMethodSitsInTheSlotOfTheMetadata) {
  std::vector<std::string> problems;
  for (const auto& i : facts()) {
    if (!i.inspectable) problems.push_back(std::string(i.name) + ": not an IInspectable");
    for (std::size_t n = 0; n < i.methods.size(); ++n) {
      const Method& m = i.methods[n];
      const std::string where = std::string(i.name) + "." + m.name;
      if (!m.slot) {
        problems.push_back(where + ": not virtual");
      } else if (*m.slot != kFirstSlot + n) {
        problems.push_back(where + ": slot " + std::to_string(*m.slot) + ", the metadata gives " +
                           std::to_string(kFirstSlot + n));
      }
    }
  }
  std::string all;
  for (const auto& p : problems) all += "\n  " + p;
  EXPECT_TRUE(problems.empty()) << all;
}

TEST(ToastApi, EveryInterfaceCarriesTheIidOfTheMetadata) {
  for (const auto& i : facts()) {
    EXPECT_EQ(text_of(i.uuid_of), i.iid) << i.name << " (__uuidof)";
    EXPECT_EQ(text_of(i.iid_symbol), i.iid) << i.name << " (IID_ symbol)";
  }
}

}  // namespace
}  // namespace qv::shell::win32
