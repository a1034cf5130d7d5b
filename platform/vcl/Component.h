#pragma once
// TComponent: the owner model. An owner frees what it owns, in reverse order of creation.
#include <string>
#include <string_view>
#include <vector>

enum class TOperation { opInsert, opRemove };

class TComponent {
public:
  explicit TComponent(TComponent* AOwner);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  // A duplicate name among the owner's components raises EInvalidOperation.
  void SetName(std::string name);
  int Tag() const { return FTag; }
  void SetTag(int v) { FTag = v; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int i) const { return FComponents.at(i); }
  // Name lookup among owned components, ASCII case-insensitive; nullptr when absent.
  TComponent* FindComponent(std::string_view name) const;
  template <class T>
  T* Find(std::string_view name) const { return dynamic_cast<T*>(FindComponent(name)); }

  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);

  // Ask to be told when `c` is destroyed, so a plain pointer to it can be dropped.
  void FreeNotification(TComponent* c);
  void RemoveFreeNotification(TComponent* c);
  bool Destroying() const { return FDestroying; }

  // Runs once the component tree of its owner is built and its properties set.
  virtual void Loaded() {}

protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
  TComponent* FOwner = nullptr;
  std::string FName;
  int FTag = 0;
  bool FDestroying = false;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
};
