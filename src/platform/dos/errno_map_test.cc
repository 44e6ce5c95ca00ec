/*
 * Checks the errno mapping in both transfer directions against literal DOS numbers, not the named
 * constants, so a constant with a changed value fails here too.
 */
#include "platform/dos/errno_map.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace morvane::platform {
namespace {

TEST(DosErrorFromErrno, MapsEveryKnownErrno) {
  struct Case {
    int error;
    DosError onRead;
    DosError onWrite;
  };
  // EIO is the row whose two answers differ, 100 and 101. EINVAL, ENAMETOOLONG and ELOOP stand for
  // the values the switch does not list and expect 31.
  const Case cases[] = {
      {0, 0, 0},          {ENOENT, 2, 2},     {ENOTDIR, 3, 3},
      {EMFILE, 4, 4},     {ENFILE, 4, 4},     {EACCES, 5, 5},
      {EPERM, 5, 5},      {EROFS, 5, 5},      {EBUSY, 5, 5},
      {ETXTBSY, 5, 5},    {EEXIST, 5, 5},     {EISDIR, 5, 5},
      {EBADF, 6, 6},      {ENOMEM, 8, 8},     {EXDEV, 17, 17},
      {EIO, 100, 101},    {ENOSPC, 101, 101}, {EFBIG, 101, 101},
      {EDQUOT, 101, 101}, {EINVAL, 31, 31},   {ENAMETOOLONG, 31, 31},
      {ELOOP, 31, 31},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.error, Transfer::kRead), c.onRead) << "errno " << c.error;
    EXPECT_EQ(DosErrorFromErrno(c.error, Transfer::kWrite), c.onWrite) << "errno " << c.error;
  }
}

}  // namespace
}  // namespace morvane::platform
