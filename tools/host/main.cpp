// The host application: loads CNmPelmo.odvl, hands it the login, and shows its screen in a
// window of its own.
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>

#include "ModuleHost.h"
#include "appserver/PelmoServer.h"
#include "qt/QtReport.h"
#include "qt/QtWidgetSet.h"
#include "report/PDFExport.h"
#include "vcl/Buttons.h"
#include "vcl/Forms.h"

namespace {

// The password comes from the environment or a prompt: a command line is readable by every
// user of the machine.
constexpr const char* kPasswordVariable = "CNMPELMO_CLAVE";

// The module's window is embedded by its X11 window id: the host runs on X (on a Wayland
// desktop through its X server). Answers an explanation when there is no display to use.
std::string NoDisplay(const char* program) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return "";
  const char* x = std::getenv("DISPLAY");
  if (x && *x) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return "";
  }
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string why = (wayland && *wayland) ? "this Wayland session offers no X server (DISPLAY is not set)"
                                          : "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  return why + ".\nRun it on an X desktop, or under a virtual X server:\n  CNMPELMO_CLAVE=... xvfb-run -a " + program +
         " --servidor demo/pelmo.db --usuario DEMO --empresa 1 --captura screen.png\n";
}

// Qt warns when it shows a window that a container of ours has already mapped: the host maps
// the module's window as it embeds it, before the module's form shows.
QtMessageHandler GQtHandler = nullptr;
void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QStringLiteral("setNetWmStateOnUnmappedWindow"))) return;
  if (GQtHandler) GQtHandler(type, context, message);
  else std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << "\n";
}

// --pdf asks for no window: without a display it runs on the offscreen platform.
bool ExportOnly(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--pdf" || std::string_view(argv[i]).starts_with("--pdf=")) return true;
  return false;
}

// Presses the screen's print button as a person would; the report it prepares goes to the
// file instead of the preview window. Answers the error's message, or "" when it was written.
std::string ExportReport(const std::string& file) {
  auto* form = Application->FindComponent("FrmNmPelmo");
  auto* button = form ? dynamic_cast<TSpeedButton*>(form->FindComponent("spbReporte")) : nullptr;
  if (!button) return "the module's screen has no print button";
  std::string error;
  bool written = false;
  Application->OnException = [&error](const std::exception& e) { error = e.what(); };
  vqt::SetPreviewHandler([&](TfrxReport& report) {
    const TfrxPDFExport* settings = nullptr;
    for (TfrxCustomExportFilter* f : ExportFilters())
      if (!settings) settings = dynamic_cast<TfrxPDFExport*>(f);
    vqt::ExportPreparedPagesToPdf(report.PreparedPages(), settings, file);
    written = true;
  });
  const bool ok = Application->Dispatch([button] { button->Click(); });
  vqt::SetPreviewHandler(nullptr);
  Application->OnException = nullptr;
  if (!ok) return error.empty() ? "the report was not exported" : error;
  if (!written) return "the report has no pages to export";
  return "";
}

int Fail(const std::string& message, bool box) {
  std::cerr << "pelmo_host: " << message << "\n";
  if (box) QMessageBox::critical(nullptr, QString::fromUtf8(kHostTitle), QString::fromStdString(message));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (ExportOnly(argc, argv) && !std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (const std::string why = NoDisplay(argv[0]); !why.empty()) {
    std::cerr << "pelmo_host: " << why;
    return 2;
  }
  GQtHandler = qInstallMessageHandler(FilterQtMessages);
  QApplication app(argc, argv);
  // Qt took the C library's locale from the environment; the runtime's own settings carry the
  // clerk's separators, and C conversions keep the point.
  setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QStringLiteral("pelmo_host"));
  InstallQtWidgetSetIfApplication();
  // The application server runs in this process: its class is registered here, as an
  // installation registers it on the machine.
  RegisterPelmoServer();

  QCommandLineParser args;
  args.setApplicationDescription(QString::fromUtf8(kHostTitle));
  args.addHelpOption();
  const QCommandLineOption modulo("modulo", "The module file (default: CNmPelmo.odvl beside this program).", "path");
  const QCommandLineOption protocolo("protocolo", "Protocol of the connection (default: sqlite).", "text", "sqlite");
  const QCommandLineOption alias("alias", "Connection alias.", "text");
  const QCommandLineOption servidor("servidor", "Server: with sqlite, the database file; with postgresql, a libpq connection string without user or password.", "text");
  const QCommandLineOption usuario("usuario", "User.", "text");
  const QCommandLineOption empresa("empresa", "Company code.", "text", "1");
  const QCommandLineOption parametros("parametros", "Extra parameter text.", "text");
  const QCommandLineOption versionFecha("version-fecha", "Client version and date, as version;date.", "text");
  const QCommandLineOption captura("captura",
                                   "Saves a picture of the screen to the file once the window shows, then closes.",
                                   "png");
  const QCommandLineOption pdf("pdf",
                               "Exports the report of the records the screen opens with to the PDF file, then closes.",
                               "file");
  args.addOptions({modulo, protocolo, alias, servidor, usuario, empresa, parametros, versionFecha, captura, pdf});
  args.process(app);

  // Nobody can answer a dialog on the offscreen platform, nor while the host takes a picture
  // by itself: errors go to stderr only then.
  const bool boxes = !args.isSet(captura) && !args.isSet(pdf) &&
                     QGuiApplication::platformName() != QStringLiteral("offscreen");
  THostLogin login;
  login.Protocolo = args.value(protocolo).toStdString();
  login.Alias = args.value(alias).toStdString();
  login.Servidor = args.value(servidor).toStdString();
  login.Usuario = args.value(usuario).toStdString();
  login.Empresa = args.value(empresa).toStdString();
  login.Parametros = args.value(parametros).toStdString();
  login.VersionFecha = args.isSet(versionFecha)
                           ? args.value(versionFecha).toStdString()
                           : "20.0.1.2;" + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")).toStdString();
  if (login.Usuario.empty()) return Fail("a user is needed: --usuario NAME", boxes);

  if (const char* clave = std::getenv(kPasswordVariable)) {
    login.Clave = clave;
    // Programs the module may start do not inherit it.
    unsetenv(kPasswordVariable);
  } else if (!boxes) {
    return Fail(std::string("no password: set ") + kPasswordVariable, false);
  } else {
    bool ok = false;
    const QString text = QInputDialog::getText(nullptr, QString::fromUtf8(kHostTitle),
                                               QString::fromUtf8("Clave del usuario %1:").arg(QString::fromStdString(login.Usuario)),
                                               QLineEdit::Password, QString(), &ok);
    if (!ok) return 1;
    login.Clave = text.toStdString();
  }

  const QString path =
      args.isSet(modulo) ? args.value(modulo) : QDir(QCoreApplication::applicationDirPath()).filePath("CNmPelmo.odvl");
  std::unique_ptr<TModuleLibrary> module;
  uint32_t handle = 0;
  try {
    module = std::make_unique<TModuleLibrary>(QFileInfo(path).absoluteFilePath().toStdString());
    handle = module->Load(login);
  } catch (const std::exception& e) {
    std::fill(login.Clave.begin(), login.Clave.end(), '\0');
    return Fail(e.what(), boxes);
  }
  std::fill(login.Clave.begin(), login.Clave.end(), '\0');
  if (handle == 0) return Fail("the module answered no window", boxes);

  if (args.isSet(pdf)) {
    const std::string error = ExportReport(args.value(pdf).toStdString());
    module->Unload();
    RemoveQtWidgetSet();
    return error.empty() ? 0 : Fail(error, false);
  }

  int code = 0;
  {
    THostWindow window(*module);
    window.Embed(handle);
    window.show();
    if (args.isSet(captura)) {
      const QString file = args.value(captura);
      QTimer::singleShot(1500, &window, [&window, &code, file] {
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        if (!shot.save(file, "PNG")) {
          std::cerr << "pelmo_host: could not write " << file.toStdString() << "\n";
          code = 1;
        }
        window.close();
      });
    }
    const int rc = app.exec();
    if (code == 0) code = rc;
    if (!window.Shutdown()) {
      std::cerr << "pelmo_host: the module could not save what was being typed\n";
      if (code == 0) code = 1;
    }
  }
  RemoveQtWidgetSet();
  return code;
}
