#pragma once
// References written in one component tree to a component of a form that does not exist yet
// (as a data module naming the main form's connection). They are resolved by name when a
// form of that name finishes building its tree.
#include <functional>
#include <string>

class TComponent;

// `owner` is the component whose tree holds the reference; its pending references go with it.
void AddFixup(TComponent* owner, std::string rootName, std::string componentName,
              std::function<void(TComponent*)> assign);
// Assigns every pending reference to a component of `root` (matched by root's name).
void ResolveFixups(TComponent* root);
void RemoveFixups(TComponent* owner);
int PendingFixups();
