#pragma once
// What the host does with a module: loads the library, hands it the login, embeds the window
// it answers by its handle, passes its own size on, and unloads it when it closes.
#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <stdexcept>
#include <string>

class QWindow;

struct THostLogin {
  std::string Protocolo, Alias, Servidor, Usuario, Clave, Empresa, Parametros, VersionFecha;
};

// The module's library and the entry points the host calls.
class TModuleLibrary {
public:
  // std::runtime_error naming the file when it does not load or lacks an entry point.
  explicit TModuleLibrary(const std::string& path);
  TModuleLibrary(const TModuleLibrary&) = delete;
  TModuleLibrary& operator=(const TModuleLibrary&) = delete;
  // The library stays in the process: the shared runtime may still hold its code (handlers
  // given to the application object) until the end.
  ~TModuleLibrary() = default;

  // The module's window handle; a failed load raises the module's error.
  uint32_t Load(const THostLogin& login);
  void Resize(int width, int height);
  // Once; later calls do nothing.
  void Unload();
  bool Loaded() const { return FLoaded; }

private:
  using TLoadW = uint32_t (*)(uint32_t, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                              const char16_t*, const char16_t*, const char16_t*, const char16_t*);
  using TUnload = void (*)();
  using TResize = void (*)(int32_t, int32_t);
  void* FLib = nullptr;
  TLoadW FLoadW = nullptr;
  TUnload FUnload = nullptr;
  TResize FResize = nullptr;
  bool FLoaded = false;
};

// The host's main window: the module's form embedded as its central widget.
class THostWindow : public QMainWindow {
public:
  explicit THostWindow(TModuleLibrary& module);
  ~THostWindow() override;
  // Takes the module's window into this one and sizes itself to it.
  void Embed(uint32_t handle);
  QWidget* Container() const { return FContainer; }
  // Gives the embedded window back and unloads the module; also when the window closes.
  // False when the module's form refused to close (what it held is gone with the unload).
  bool Shutdown();
  // Whether the module's form lets the window close now: a refused post keeps it open.
  bool ModuleMayClose();
  bool eventFilter(QObject* watched, QEvent* event) override;

protected:
  void closeEvent(QCloseEvent* e) override;
  bool event(QEvent* e) override;

private:
  TModuleLibrary& FModule;
  QPointer<QWindow> FForeign;
  QPointer<QWidget> FContainer;
  uint32_t FHandle = 0;
};

// Texts of the module and the host.
inline constexpr const char* kHostTitle = "Maestro Historico De Distribución Contable";
