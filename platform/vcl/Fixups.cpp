/*
 * Keeps one list, shared by the whole program, of references waiting for their target, each with a
 * callback that stores it.
 */
#include "Fixups.h"

#include <vector>

#include "Component.h"
#include "rtl/SysUtils.h"

namespace {
struct TFixup {
  TComponent* Owner;
  std::string RootName;
  std::string ComponentName;
  std::function<void(TComponent*)> Assign;
};
std::vector<TFixup>& Pending() {
  static std::vector<TFixup> list;
  return list;
}
}  // namespace

void AddFixup(TComponent* owner, std::string rootName, std::string componentName,
              std::function<void(TComponent*)> assign) {
  Pending().push_back({owner, std::move(rootName), std::move(componentName), std::move(assign)});
}

void ResolveFixups(TComponent* root) {
  auto& list = Pending();
  for (size_t i = 0; i < list.size();) {
    // An entry whose root or component is not found stays pending for a later call.
    TComponent* target = SameText(list[i].RootName, root->Name()) ? root->FindComponent(list[i].ComponentName) : nullptr;
    if (!target) {
      ++i;
      continue;
    }
    // The entry leaves the list before its callback runs, because the callback may change the
    // list. The next entry slides into position i, so i stays.
    auto fix = std::move(list[i]);
    list.erase(list.begin() + static_cast<long>(i));
    fix.Assign(target);
  }
}

void RemoveFixups(TComponent* owner) {
  auto& list = Pending();
  std::erase_if(list, [owner](const TFixup& f) { return f.Owner == owner; });
}

int PendingFixups() { return static_cast<int>(Pending().size()); }
