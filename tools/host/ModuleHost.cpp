/*
 * Binds a dynamically loaded module to a Qt main window. TModuleLibrary resolves the entry points
 * and keeps a loaded flag that gates resizing and unloading. THostWindow wraps the handle from the
 * load in a container widget and forwards the container's size changes to the library. Shutdown
 * asks the module's form, then removes the container before unloading the module. The window holds
 * the library by reference, so the library must outlive it.
 */
#include "ModuleHost.h"

#include <dlfcn.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include "qt/QtPeer.h"
#include "rtl/HostStrings.h"

TModuleLibrary::TModuleLibrary(const std::string& path) {
  // RTLD_NOW binds the module's undefined symbols here, so a missing one fails with dlerror's text
  // instead of at a later call.
  FLib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!FLib) {
    const char* why = dlerror();
    throw std::runtime_error("No se pudo cargar el módulo " + path + ": " + (why ? why : "error desconocido"));
  }
  FLoadW = reinterpret_cast<TLoadW>(dlsym(FLib, "VOpLoadDllW"));
  FUnload = reinterpret_cast<TUnload>(dlsym(FLib, "VOpUnLoadDll"));
  FResize = reinterpret_cast<TResize>(dlsym(FLib, "CambiarTamano"));
  if (!FLoadW || !FUnload || !FResize)
    throw std::runtime_error("El archivo " + path + " no es un módulo: le faltan sus funciones de entrada");
}

uint32_t TModuleLibrary::Load(const THostLogin& l) {
  // A replacement character would make two different passwords one.
  if (!IsWellFormedUtf8(l.Usuario)) throw std::runtime_error("El usuario no es texto UTF-8 válido");
  if (!IsWellFormedUtf8(l.Clave)) throw std::runtime_error("La contraseña no es texto UTF-8 válido");
  const std::u16string protocolo = Utf8ToUtf16(l.Protocolo), alias = Utf8ToUtf16(l.Alias),
                       servidor = Utf8ToUtf16(l.Servidor), usuario = Utf8ToUtf16(l.Usuario),
                       empresa = Utf8ToUtf16(l.Empresa), parametros = Utf8ToUtf16(l.Parametros),
                       version = Utf8ToUtf16(l.VersionFecha);
  std::u16string clave = Utf8ToUtf16(l.Clave);
  // The fill sits in a destructor so that it also runs when FLoadW throws.
  struct TWipe {
    std::u16string& S;
    ~TWipe() { std::fill(S.begin(), S.end(), u'\0'); }
  } wipe{clave};
  const uint32_t handle = FLoadW(0, protocolo.c_str(), alias.c_str(), servidor.c_str(), usuario.c_str(), clave.c_str(),
                                 empresa.c_str(), parametros.c_str(), version.c_str());
  // Not reached when FLoadW throws, so Unload then skips FUnload; a returned handle of 0 still
  // counts as loaded.
  FLoaded = true;
  return handle;
}

void TModuleLibrary::Resize(int width, int height) {
  if (FLoaded) FResize(width, height);
}

void TModuleLibrary::Unload() {
  if (!FLoaded) return;
  // Cleared before the call, so an Unload or Resize arriving while FUnload runs does nothing.
  FLoaded = false;
  FUnload();
}

THostWindow::THostWindow(TModuleLibrary& module) : FModule(module) {
  setWindowTitle(QString::fromUtf8(kHostTitle));
}

THostWindow::~THostWindow() { Shutdown(); }

void THostWindow::Embed(uint32_t handle) {
  FHandle = handle;
  // Read before the container takes over the window's geometry.
  const QSize size = vqt::NativeWindowSize(static_cast<WId>(handle));
  FForeign = QWindow::fromWinId(static_cast<WId>(handle));
  FContainer = QWidget::createWindowContainer(FForeign, this);
  FContainer->setFocusPolicy(Qt::StrongFocus);
  // Installed before the layout and resize below, so the first size also reaches the module.
  FContainer->installEventFilter(this);
  setCentralWidget(FContainer);
  if (!size.isEmpty()) resize(size);
}

bool THostWindow::ModuleMayClose() {
  // After an unload this answers true without touching the old handle, which lets Shutdown run
  // again from the destructor.
  return !FModule.Loaded() || !FHandle || vqt::FormCloseQuery(static_cast<WId>(FHandle));
}

bool THostWindow::Shutdown() {
  const bool agreed = ModuleMayClose();
  // The window goes back to the desktop hidden before the module frees it.
  if (FForeign) FForeign->hide();
  // Both QPointers become null on deletion, so a second Shutdown skips these steps.
  if (FContainer) {
    FContainer->removeEventFilter(this);
    delete FContainer;
  }
  FModule.Unload();
  // Carries out deleteLater requests now, since the event loop may already have ended.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return agreed;
}

bool THostWindow::eventFilter(QObject* watched, QEvent* event) {
  // Our size is the module's: the width first.
  if (watched == FContainer && event->type() == QEvent::Resize && FModule.Loaded())
    FModule.Resize(FContainer->width(), FContainer->height());
  // The resize is only observed; the container still receives it.
  return QMainWindow::eventFilter(watched, event);
}

void THostWindow::closeEvent(QCloseEvent* e) {
  // The record being typed is posted first; when that is refused the window stays, with the
  // values and the message.
  if (!ModuleMayClose()) {
    e->ignore();
    return;
  }
  Shutdown();
  e->accept();
}

bool THostWindow::event(QEvent* e) {
  // The keyboard goes to the module's window whenever ours is activated.
  if (e->type() == QEvent::WindowActivate && FContainer) vqt::TakeKeyboardFocus(static_cast<WId>(FHandle));
  return QMainWindow::event(e);
}
