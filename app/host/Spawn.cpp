/*
 * Starts programs for the invoking user, who may differ from the user the process runs as. Both
 * entry points have launchFor settle the whole launch first: environment, program, arguments and
 * working folder, wrapped in setpriv when root acts for someone else. They then differ only in the
 * waiting: startAsUser detaches the program and forgets it, while runAsUser waits for it and
 * returns its output. An empty argument list, a program that is not found or a missing setpriv
 * ends the attempt before a process is started.
 */
#include "app/host/Spawn.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "app/host/InvokingUser.h"

namespace host {

namespace {

// Where util-linux's setpriv, which changes to the user and execs the program, is found.
const QStringList kSystemFolders = {"/usr/bin", "/bin"};
const char kDefaultPath[] = "/usr/local/bin:/usr/bin:/bin";

// What of root's environment a desktop program started for the user keeps.
const char* const kDesktopVariables[] = {"DISPLAY",
                                         "WAYLAND_DISPLAY",
                                         "XAUTHORITY",
                                         "DBUS_SESSION_BUS_ADDRESS",
                                         "XDG_CURRENT_DESKTOP",
                                         "XDG_SESSION_TYPE",
                                         "XDG_DATA_DIRS",
                                         "XDG_CONFIG_DIRS",
                                         "PATH",
                                         "LANG",
                                         "LANGUAGE",
                                         "LC_ALL",
                                         "LC_CTYPE",
                                         "LC_MESSAGES",
                                         "TZ"};

// All that a QProcess is given; the arguments leave out the program itself.
struct Launch {
  QString program;
  QStringList arguments;
  QProcessEnvironment environment;
  QString workingFolder;
};

// For another user the environment is built up from an empty one, so a variable of root's that is
// not listed does not reach the program.
QProcessEnvironment environmentFor(const InvokingUser& user) {
  const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
  if (!runsForAnotherUser()) return own;
  QProcessEnvironment environment;
  for (const char* name : kDesktopVariables)
    if (own.contains(name)) environment.insert(name, own.value(name));
  if (!environment.contains("PATH")) environment.insert("PATH", kDefaultPath);
  // An unknown value leaves its variable unset instead of setting it to an empty text.
  const auto insert = [&](const char* name, const std::string& value) {
    if (!value.empty()) environment.insert(name, QString::fromStdString(value));
  };
  insert("HOME", user.home);
  insert("USER", user.name);
  insert("LOGNAME", user.name);
  // The folders the program itself uses for the user, so that both see the same settings.
  insert("XDG_CONFIG_HOME", userConfigFolder());
  insert("XDG_STATE_HOME", userStateFolder());
  // The user's session bus, through which the file manager is asked to open a folder.
  const std::string runtime = userRuntimeFolder();
  insert("XDG_RUNTIME_DIR", runtime);
  const std::string bus = runtime + "/bus";
  // Derived only when no address was passed on and the socket exists: "/run/user/1000" gives
  // "unix:path=/run/user/1000/bus".
  if (!runtime.empty() && !environment.contains("DBUS_SESSION_BUS_ADDRESS") &&
      QFileInfo::exists(QString::fromStdString(bus)))
    insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus);
  return environment;
}

// A name with a '/' is taken as a path; any other is searched for in the PATH the program will be
// given, not this process's own. Empty when nothing executable is found.
QString findProgram(const std::string& name, const QProcessEnvironment& environment) {
  const QString program = QString::fromStdString(name);
  if (program.contains('/')) return QFileInfo(program).isExecutable() ? program : QString();
  return QStandardPaths::findExecutable(program, environment.value("PATH").split(':', Qt::SkipEmptyParts));
}

// setpriv --reuid --regid --init-groups (or --clear-groups for a user the password database does
// not know) -- program arguments.
std::optional<Launch> asUser(Launch launch, const InvokingUser& user) {
  const QString setpriv = QStandardPaths::findExecutable("setpriv", kSystemFolders);
  // Without setpriv the launch is given up, as the program would otherwise run as root.
  if (setpriv.isEmpty()) return std::nullopt;
  // The "--" keeps setpriv from reading the program's options as its own. For user and group 1000,
  // "/usr/bin/xdg-open /photos" becomes "setpriv --reuid=1000 --regid=1000 --init-groups --
  // /usr/bin/xdg-open /photos".
  const QStringList identity = {QString("--reuid=%1").arg(user.uid), QString("--regid=%1").arg(user.gid),
                                user.name.empty() ? "--clear-groups" : "--init-groups", "--", launch.program};
  launch.arguments = identity + launch.arguments;
  launch.program = setpriv;
  return launch;
}

std::optional<Launch> launchFor(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::nullopt;
  const InvokingUser user = invokingUser();
  Launch launch;
  // The environment comes first because findProgram searches its PATH.
  launch.environment = environmentFor(user);
  launch.program = findProgram(argv[0], launch.environment);
  if (launch.program.isEmpty()) return std::nullopt;
  for (size_t i = 1; i < argv.size(); ++i) launch.arguments << QString::fromStdString(argv[i]);
  const QString home = QString::fromStdString(user.home);
  // The root folder serves when the user has no home, so the program does not inherit this
  // process's working folder.
  launch.workingFolder = !home.isEmpty() && QFileInfo(home).isDir() ? home : QDir::rootPath();
  if (!runsForAnotherUser()) return launch;
  return asUser(std::move(launch), user);
}

void prepare(QProcess& process, const Launch& launch) {
  process.setProgram(launch.program);
  // The arguments go to the program as a list, without a shell, so a folder name with spaces needs
  // no quoting.
  process.setArguments(launch.arguments);
  process.setProcessEnvironment(launch.environment);
  process.setWorkingDirectory(launch.workingFolder);
}

}  // namespace

bool startAsUser(const std::vector<std::string>& argv) {
  const auto launch = launchFor(argv);
  if (!launch) return false;
  QProcess process;
  prepare(process, *launch);
  return process.startDetached();
}

std::optional<std::string> runAsUser(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  const auto launch = launchFor(argv);
  if (!launch) return std::nullopt;
  QProcess process;
  prepare(process, *launch);
  // A program that reads its input meets the end of file at once instead of waiting for a
  // terminal.
  process.setStandardInputFile(QProcess::nullDevice());
  process.start();
  // Also false when the program could not be started; then there is nothing to kill and the result
  // is the same.
  if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
    process.kill();
    // Waits for the killed process to end, so that the QProcess is not destroyed while its program
    // still runs.
    process.waitForFinished();
    return std::nullopt;
  }
  // The exit code means something only after a normal exit, so a crash is ruled out first.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
  return process.readAllStandardOutput().toStdString();
}

}  // namespace host
