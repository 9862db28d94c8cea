// The wizard's Windows sides, run under Wine: the chat-link scheme looked up
// in the registry, and the single-instance lock and named pipe.
#include <gtest/gtest.h>
#include <windows.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLockFile>
#include <QTimer>

#include "app/SchemeHandler.h"
#include "app/SingleInstance.h"

namespace kestrum::app {
namespace {

// A scheme as a chat client's installer registers it. Written straight into
// HKEY_CLASSES_ROOT: Wine does not merge the user's own classes into it
// (Windows does), and it lets anyone write there (Windows asks for an
// administrator).
class Scheme {
 public:
  Scheme(const std::wstring& name, bool marked, bool command) : key_(name) {
    HKEY handle = nullptr;
    ::RegCreateKeyExW(HKEY_CLASSES_ROOT, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
    if (marked) ::RegSetValueExW(handle, L"URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), 2);
    if (command) {
      const std::wstring line = L"\"C:\\chat\\chat.exe\" \"%1\"";
      ::RegSetKeyValueW(handle, L"shell\\open\\command", nullptr, REG_SZ, line.c_str(),
                        static_cast<DWORD>((line.size() + 1) * sizeof(wchar_t)));
    }
    ::RegCloseKey(handle);
  }
  ~Scheme() { ::RegDeleteTreeW(HKEY_CLASSES_ROOT, key_.c_str()); }

 private:
  std::wstring key_;
};

TEST(SchemeHandler, OnlyARegisteredSchemeWithACommandCounts) {
  struct Case {
    const wchar_t* name;
    bool marked, command, expected;
  };
  const Case cases[] = {
      {L"kestrumtest-chat", true, true, true},
      {L"kestrumtest-nomark", false, true, false},  // a file type, not a scheme
      {L"kestrumtest-nocommand", true, false, false},
  };
  for (const Case& c : cases) {
    Scheme scheme(c.name, c.marked, c.command);
    EXPECT_EQ(HasSchemeHandler(QString::fromWCharArray(c.name)), c.expected)
        << QString::fromWCharArray(c.name).toStdString();
  }
  EXPECT_FALSE(HasSchemeHandler(QStringLiteral("kestrumtest-absent")));
}

// The application object the lock and the pipe need, for one test.
struct TestApplication {
  int argc = 1;
  char name[5] = "test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
};

TEST(SingleInstance, ALaterStartFindsTheLockAndKnocksOnThePipe) {
  TestApplication app;
  const QString id = QStringLiteral("kestrum-test-%1").arg(QCoreApplication::applicationPid());
  // One pipe per session and user: two sellers on one terminal server.
  wchar_t user[257] = {};
  DWORD size = 257;
  ASSERT_TRUE(::GetUserNameW(user, &size));
  EXPECT_TRUE(InstanceSocketPath(id).endsWith(QString::fromWCharArray(user)));

  SingleInstance first(id);
  ASSERT_TRUE(first.Acquire());
  EXPECT_FALSE(first.NotifyRunningInstance());  // nobody listens yet
  SingleInstance second(id);
  EXPECT_FALSE(second.Acquire());
  ASSERT_TRUE(first.Listen());
  int knocks = 0;
  QEventLoop loop;
  QObject::connect(&first, &SingleInstance::Notified, &loop, [&] {
    ++knocks;
    loop.quit();
  });
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  EXPECT_TRUE(second.NotifyRunningInstance());
  loop.exec();
  EXPECT_EQ(knocks, 1);
}

// Wine gives a restarted program the process id the killed one had, so the
// lock file that one left names this process: it must be taken over, while a
// live holder in this process still keeps it.
TEST(SingleInstance, ALockLeftWithOurOwnIdIsTakenOver) {
  TestApplication app;
  const QString id = QStringLiteral("kestrum-test-own-%1").arg(QCoreApplication::applicationPid());
  const QString path = InstanceLockPath(id);
  {
    QLockFile model(path + QStringLiteral(".model"));
    ASSERT_TRUE(model.tryLock(0));
    ASSERT_TRUE(QFile::copy(path + QStringLiteral(".model"), path));
  }
  SingleInstance first(id);
  EXPECT_TRUE(first.Acquire());
  SingleInstance second(id);
  EXPECT_FALSE(second.Acquire());
  first.Release();
}

}  // namespace
}  // namespace kestrum::app
