#include "platform/native_control_program.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>

#include "services/file_variable.h"

namespace qort {
namespace {

constexpr std::uint32_t kCreateOrReplace = OPEN_ACTION_CREATE_OR_REPLACE;
constexpr std::uint32_t kReadWriteDenyNone = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;
constexpr std::uint32_t kEveryEntry = 0x37;

class Win32ControlProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temporary[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof temporary, temporary), 0u);
    directory_ = std::string(temporary) + "qort-win32-" + std::to_string(GetCurrentProcessId()) +
                 "-" + std::to_string(GetTickCount64());
    ASSERT_TRUE(CreateDirectoryA(directory_.c_str(), nullptr)) << GetLastError();
  }
  void TearDown() override { RemoveTree(directory_); }

  static void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        const std::string child = path + "\\" + name;
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          RemoveTree(child);
        } else {
          DeleteFileA(child.c_str());
        }
      } while (FindNextFileA(search, &entry));
      FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
  }
  std::string Path(const char* name) const { return directory_ + "\\" + name; }
  static bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  ApiRet Create(const std::string& name, HFile* handle) {
    return system_.DosOpen(name.c_str(), handle, nullptr, 0, FILE_NORMAL, kCreateOrReplace,
                           kReadWriteDenyNone, nullptr);
  }
  ApiRet Find(const std::string& name, FileFindBuf3* entry) {
    HDir dir = HDIR_CREATE;
    std::uint32_t count = 1;
    return system_.DosFindFirst(name.c_str(), &dir, kEveryEntry, entry, sizeof *entry, &count,
                                FIL_STANDARD);
  }

  std::string directory_;
  NativeControlProgram system_{0, nullptr};
};

TEST_F(Win32ControlProgramTest, CreateWriteCloseAndDeleteAFile) {
  std::ofstream(Path("flag")) << "old content";
  HFile handle = -1;
  ASSERT_EQ(Create(Path("flag"), &handle), NO_ERROR);
  std::uint32_t type = 99;
  ASSERT_EQ(system_.DosQueryHType(handle, &type, nullptr), NO_ERROR);
  EXPECT_EQ(type, HANDTYPE_FILE);
  std::uint32_t written = 0;
  ASSERT_EQ(system_.DosWrite(handle, "new", 3, &written), NO_ERROR);
  EXPECT_EQ(written, 3u);
  ASSERT_EQ(system_.DosClose(handle), NO_ERROR);
  EXPECT_EQ(system_.DosClose(handle), static_cast<ApiRet>(ERROR_INVALID_HANDLE));
  std::ifstream in(Path("flag"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
  in.close();
  ASSERT_EQ(system_.DosDelete(Path("flag").c_str()), NO_ERROR);
  EXPECT_FALSE(Exists(Path("flag")));
  EXPECT_EQ(system_.DosDelete(Path("flag").c_str()), static_cast<ApiRet>(ERROR_FILE_NOT_FOUND));
}

// The delete goes through a handle of the name's own entry, which it checks against the
// name: any spelling of the name that the system takes for it deletes the file, whatever
// case, short name or trailing dots it has.
TEST_F(Win32ControlProgramTest, TheDeleteTakesEverySpellingOfTheName) {
  std::ofstream(Path("Long Flag Name.flg")) << "old";
  char shortPath[MAX_PATH];
  const DWORD shortLength =
      GetShortPathNameA(Path("Long Flag Name.flg").c_str(), shortPath, sizeof shortPath);
  ASSERT_GT(shortLength, 0u);
  ASSERT_LT(shortLength, sizeof shortPath);
  ASSERT_STRNE(shortPath, Path("Long Flag Name.flg").c_str()) << "no short name to try";
  for (const std::string& spelling :
       {Path("long flag NAME.FLG"), std::string(shortPath), Path("Long Flag Name.flg..."),
        directory_ + R"(\.\sub\..\Long Flag Name.flg)", directory_ + "/Long Flag Name.flg"}) {
    SCOPED_TRACE(spelling);
    std::ofstream(Path("Long Flag Name.flg")) << "old";
    EXPECT_EQ(system_.DosDelete(spelling.c_str()), NO_ERROR);
    EXPECT_FALSE(Exists(Path("Long Flag Name.flg")));
  }
}

// The numbers that the create report and the I/O messages show are GetLastError's own.
TEST_F(Win32ControlProgramTest, FailuresGiveTheSystemsNumbers) {
  ASSERT_TRUE(CreateDirectoryA(Path("dir").c_str(), nullptr));
  std::ofstream(Path("locked")) << "x";
  ASSERT_TRUE(SetFileAttributesA(Path("locked").c_str(), FILE_ATTRIBUTE_READONLY));
  HFile handle = -1;
  EXPECT_EQ(Create(Path("missing\\flag"), &handle), static_cast<ApiRet>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Create(Path("dir"), &handle), static_cast<ApiRet>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(system_.DosDelete(Path("locked").c_str()), static_cast<ApiRet>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(system_.DosDelete(Path("dir").c_str()), static_cast<ApiRet>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(system_.DosDelete(Path("missing\\flag").c_str()),
            static_cast<ApiRet>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(system_.DosOpen(Path("nothing").c_str(), &handle, nullptr, 0, FILE_NORMAL,
                            OPEN_ACTION_OPEN_IF_EXISTS, OPEN_SHARE_DENYNONE, nullptr),
            static_cast<ApiRet>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(Exists(Path("nothing")));
  // A file that another handle holds without sharing.
  const HANDLE held = CreateFileA(Path("held").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Create(Path("held"), &handle), static_cast<ApiRet>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(system_.DosDelete(Path("held").c_str()), static_cast<ApiRet>(ERROR_SHARING_VIOLATION));
  CloseHandle(held);
  // The refresh deletes before it creates, so a read-only file is refused by the delete. (The
  // create over it is refused as well on Windows; wine run as root lets it through.)
  std::ifstream in(Path("locked"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");
}

TEST_F(Win32ControlProgramTest, FindFirstReportsTheNamedEntryOnly) {
  std::ofstream(Path("file")) << "four";
  ASSERT_TRUE(CreateDirectoryA(Path("dir").c_str(), nullptr));
  ASSERT_TRUE(
      SetFileAttributesA(Path("file").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  FileFindBuf3 entry;
  ASSERT_EQ(Find(Path("file"), &entry), NO_ERROR);
  EXPECT_EQ(entry.attrFile & (FILE_READONLY | FILE_HIDDEN | FILE_DIRECTORY),
            static_cast<std::uint32_t>(FILE_READONLY | FILE_HIDDEN));
  EXPECT_EQ(entry.cbFile, 4u);
  EXPECT_STREQ(entry.achName, "file");
  EXPECT_GT(entry.fdateLastWrite.packed >> 9, 40) << "a year after 2020";
  ASSERT_EQ(Find(Path("dir"), &entry), NO_ERROR);
  EXPECT_EQ(entry.attrFile & FILE_DIRECTORY, FILE_DIRECTORY);
  HDir dir = HDIR_CREATE;
  std::uint32_t count = 1;
  EXPECT_EQ(system_.DosFindFirst(Path("dir").c_str(), &dir, FILE_READONLY, &entry, sizeof entry,
                                 &count, FIL_STANDARD),
            static_cast<ApiRet>(ERROR_FILE_NOT_FOUND))
      << "a directory outside the mask";
  EXPECT_EQ(Find(Path("none"), &entry), static_cast<ApiRet>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Find(Path("none\\file"), &entry), static_cast<ApiRet>(ERROR_PATH_NOT_FOUND));
}

// Wildcards are never expanded: a name holding them is not found, and no call that takes a
// name touches a file that the wildcard would have matched.
TEST_F(Win32ControlProgramTest, AWildcardNameTouchesNothing) {
  std::ofstream(Path("a")) << "keep";
  std::ofstream(Path("ab")) << "keep";
  for (const char* name : {"*", "?", "a?", "a*", "*b", "??"}) {
    SCOPED_TRACE(name);
    FileFindBuf3 entry;
    EXPECT_NE(Find(Path(name), &entry), NO_ERROR);
    EXPECT_NE(system_.DosDelete(Path(name).c_str()), NO_ERROR);
    HFile handle = -1;
    EXPECT_NE(Create(Path(name), &handle), NO_ERROR);
  }
  for (const char* name : {"a", "ab"}) {
    std::ifstream in(Path(name));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep") << name;
  }
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(Path("*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  int entries = 0;
  do {
    if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0) {
      ++entries;
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  EXPECT_EQ(entries, 2) << "no file was made under a wildcard name";
}

// Whether wine runs in a mount namespace of its own with /dev/null bound onto itself, where
// a fault that reached the null device could not harm the host's.
bool NullDeviceIsPrivate() {
  char value[2] = {};
  return GetEnvironmentVariableA("QORT_WINE_PRIVATE", value, sizeof value) == 1 && value[0] == '1';
}

// A device name is refused before any open, by the create, the delete and the existence test
// alike: wine opens NUL and nul.txt as the device even for a new file.
TEST_F(Win32ControlProgramTest, DevicesAreNeverOpenedNorDeleted) {
  if (!NullDeviceIsPrivate()) GTEST_SKIP() << "no private mount namespace: devices not tried";
  for (const std::string& name :
       {std::string("NUL"), std::string("nul.txt"), std::string("CONOUT$"), Path("sub\\NUL.")}) {
    SCOPED_TRACE(name);
    HFile handle = -1;
    EXPECT_EQ(Create(name, &handle), static_cast<ApiRet>(ERROR_FILE_EXISTS));
    EXPECT_EQ(system_.DosOpen(name.c_str(), &handle, nullptr, 0, FILE_NORMAL,
                              OPEN_ACTION_OPEN_IF_EXISTS, kReadWriteDenyNone, nullptr),
              static_cast<ApiRet>(ERROR_FILE_EXISTS));
    EXPECT_EQ(system_.DosDelete(name.c_str()), static_cast<ApiRet>(ERROR_ACCESS_DENIED));
    FileFindBuf3 entry;
    EXPECT_EQ(Find(name, &entry), static_cast<ApiRet>(ERROR_FILE_NOT_FOUND));
  }
}

// The create never opens what is there: a file at the name is deleted and a new one made,
// so that a file elsewhere that the name is another link to keeps its content; opening what
// is there or else making it is not done at all.
TEST_F(Win32ControlProgramTest, TheCreateMakesANewFileOnly) {
  std::ofstream(Path("victim")) << "old content";
  ASSERT_TRUE(CreateHardLinkA(Path("flag").c_str(), Path("victim").c_str(), nullptr));
  HFile handle = -1;
  ASSERT_EQ(Create(Path("flag"), &handle), NO_ERROR);
  EXPECT_EQ(system_.DosClose(handle), NO_ERROR);
  std::ifstream victim(Path("victim"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "old content");
  WIN32_FILE_ATTRIBUTE_DATA status;
  ASSERT_TRUE(GetFileAttributesExA(Path("flag").c_str(), GetFileExInfoStandard, &status));
  EXPECT_EQ(status.nFileSizeLow, 0u);
  EXPECT_EQ(system_.DosOpen(Path("flag").c_str(), &handle, nullptr, 0, FILE_NORMAL,
                            OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                            kReadWriteDenyNone, nullptr),
            static_cast<ApiRet>(ERROR_INVALID_PARAMETER));
}

// A symbolic link (a reparse point) at the name is not followed: it is deleted and the new
// file made in its place, its target left alone. Under wine this cannot show the create's
// refusal to follow the link: wine's exclusive create fails on a taken name whether it
// follows links or not, so the test passes without that flag too (and a Unix link wine
// follows whatever the flags say: the e2e tests show it refused). The flag is held by the
// open flags' table (Win32OpenFlagsTest).
TEST_F(Win32ControlProgramTest, TheCreateFollowsNoReparsePoint) {
  std::ofstream(Path("target")) << "must stay";
  if (!CreateSymbolicLinkA(Path("flag").c_str(), Path("target").c_str(),
                           SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    GTEST_SKIP() << "no symbolic link can be made here (error " << GetLastError() << ")";
  }
  ASSERT_NE(GetFileAttributesA(Path("flag").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  HFile handle = -1;
  ASSERT_EQ(Create(Path("flag"), &handle), NO_ERROR);
  EXPECT_EQ(system_.DosClose(handle), NO_ERROR);
  EXPECT_EQ(GetFileAttributesA(Path("flag").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  std::ifstream target(Path("target"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "must stay");
}

TEST_F(Win32ControlProgramTest, HandleTypesOfPipesAndStandardHandles) {
  std::uint32_t type = 99;
  HANDLE readEnd, writeEnd;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  const auto pipe = static_cast<HFile>(reinterpret_cast<std::intptr_t>(writeEnd));
  ASSERT_EQ(system_.DosQueryHType(pipe, &type, nullptr), NO_ERROR);
  EXPECT_EQ(type, HANDTYPE_PIPE);
  std::uint32_t written = 0;
  EXPECT_EQ(system_.DosWrite(pipe, "x", 1, &written), NO_ERROR);
  CloseHandle(readEnd);
  EXPECT_EQ(system_.DosWrite(pipe, "x", 1, &written), static_cast<ApiRet>(ERROR_NO_DATA))
      << "a pipe nobody reads";
  EXPECT_EQ(system_.DosClose(pipe), NO_ERROR);

  // Handle 1 is the standard output, whatever its kind.
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  SetStdHandle(STD_OUTPUT_HANDLE, writeEnd);
  EXPECT_EQ(system_.DosQueryHType(1, &type, nullptr), NO_ERROR);
  EXPECT_EQ(system_.DosWrite(1, "out", 3, &written), NO_ERROR);
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  EXPECT_EQ(type, HANDTYPE_PIPE);
  char read[4] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(readEnd, read, 3, &got, nullptr));
  EXPECT_STREQ(read, "out");
  CloseHandle(readEnd);
  CloseHandle(writeEnd);
}

// The C runtime's split is there to be compared with the command line's tokens, from
// argument 1 on: argument 0 is the program path, which comes from the system, not argv[0].
TEST(Win32PassedArgumentsTest, TheSplitIsGivenFromArgumentOne) {
  const char* const argv[] = {"qort", "FLAG", nullptr};
  NativeControlProgram system(2, argv);
  EXPECT_FALSE(system.ArgumentsHandedOverSplit());
  std::string_view argument;
  EXPECT_FALSE(system.QueryPassedArgument(0, &argument));
  ASSERT_TRUE(system.QueryPassedArgument(1, &argument));
  EXPECT_EQ(argument, "FLAG");
  EXPECT_FALSE(system.QueryPassedArgument(2, &argument));
}

TEST_F(Win32ControlProgramTest, TheProgramPathStandsBeforeTheSystemsCommandLine) {
  char module[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, module, sizeof module), 0u);
  ProcessInfoBlock* process = nullptr;
  ASSERT_EQ(system_.DosGetInfoBlocks(nullptr, &process), NO_ERROR);
  const char* nameField = process->pib_pchcmd;
  const char* path = nameField - 1;
  while (path[-1] != '\0') --path;
  EXPECT_STREQ(path, module);
  const std::string line = GetCommandLineA();
  EXPECT_EQ(std::string(nameField) + (nameField + std::strlen(nameField) + 1), line);

  char name[MAX_PATH];
  ASSERT_EQ(system_.DosQueryModuleName(0, sizeof name, name), NO_ERROR);
  EXPECT_STREQ(name, module);
  EXPECT_EQ(system_.DosQueryModuleName(0, 4, name), static_cast<ApiRet>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_STREQ(name, "");
}

// The file records on the real disk: the create report's number is the system's.
TEST_F(Win32ControlProgramTest, FileRecordsOnTheRealDisk) {
  InstallControlProgram(&system_);
  FileVariable file;
  std::memset(&file, 0, sizeof file);
  IoResult = 0;
  std::ofstream(Path("flag")) << "content";
  BindFileName(file, Path("flag"));
  OpenFileForOutput(file);
  ASSERT_EQ(TakeIoResult(), 0);
  CloseFile(file);
  ASSERT_EQ(TakeIoResult(), 0);
  WIN32_FILE_ATTRIBUTE_DATA status;
  ASSERT_TRUE(GetFileAttributesExA(Path("flag").c_str(), GetFileExInfoStandard, &status));
  EXPECT_EQ(status.nFileSizeLow, 0u);
  BindFileName(file, Path("no\\such\\flag"));
  OpenFileForOutput(file);
  EXPECT_EQ(TakeIoResult(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(file.State, FileClosed);
}

}  // namespace
}  // namespace qort
