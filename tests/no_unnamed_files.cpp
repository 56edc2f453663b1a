/*
 * Installs seccomp filters that make a chosen system call fail with a chosen error when certain
 * flag bits are set. Both refuse functions hand their call, argument, bits and error to one shared
 * builder, and answer false where the platform lacks what they need. An installed filter cannot be
 * taken off again, so the question whether it works is tried in a forked child and answered
 * through its exit status.
 */
#include "no_unnamed_files.hpp"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#endif

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace fixtures {

#if defined(_WIN32)
bool refuse_unnamed_files() { return false; }
bool refuse_empty_path_links() { return false; }
bool can_refuse_unnamed_files() { return false; }
#else
namespace {

#if defined(__linux__) && defined(SECCOMP_MODE_FILTER)
// Makes the kernel answer `error` to the system call `number` whenever the low half of its
// argument `argument` has any of `bits`: for this process and what it executes.
bool refuse_with_bits(long number, unsigned argument, std::uint32_t bits, int error) {
#if defined(__x86_64__)
  const std::uint32_t architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  const std::uint32_t architecture = AUDIT_ARCH_AARCH64;
#elif defined(__s390x__)
  const std::uint32_t architecture = AUDIT_ARCH_S390X;
#else
  // System call numbers differ between architectures, so none is filtered on one not listed here.
  const std::uint32_t architecture = 0;
  (void)number, (void)argument, (void)bits, (void)error;
  return false;
#endif
  // The low half of the argument.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  const auto argument_at = static_cast<std::uint32_t>(offsetof(struct seccomp_data, args) + 8 * argument + 4);
#else
  // A filter loads 32 bits at a time and arguments are 64 bits wide: argument 2 starts 16 bytes
  // into args.
  const auto argument_at = static_cast<std::uint32_t>(offsetof(struct seccomp_data, args) + 8 * argument);
#endif
  const std::uint32_t refuse = SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA);
  // Jumps count from the next instruction. A foreign architecture is allowed at once; another call
  // skips three instructions to the last one, which allows it.
  sock_filter program[] = {
      {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(struct seccomp_data, arch)},
      {BPF_JMP | BPF_JEQ | BPF_K, 1, 0, architecture},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW},
      {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(struct seccomp_data, nr)},
      {BPF_JMP | BPF_JEQ | BPF_K, 0, 3, static_cast<std::uint32_t>(number)},
      {BPF_LD | BPF_W | BPF_ABS, 0, 0, argument_at},
      {BPF_JMP | BPF_JSET | BPF_K, 0, 1, bits},
      {BPF_RET | BPF_K, 0, 0, refuse},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW},
  };
  sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  // Without this, the kernel accepts a filter only from a privileged process.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}
#endif

}  // namespace

bool refuse_unnamed_files() {
#if defined(__linux__) && defined(O_TMPFILE) && defined(SYS_openat) && defined(SECCOMP_MODE_FILTER)
  // O_TMPFILE contains the O_DIRECTORY bit, which is masked out so that ordinary opens of folders
  // still work.
  if (!refuse_with_bits(SYS_openat, 2, static_cast<std::uint32_t>(O_TMPFILE & ~O_DIRECTORY), EOPNOTSUPP)) {
    return false;
  }
  // Shown to work: the refusal comes for a folder that would give one.
  const int unnamed = ::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed >= 0) ::close(unnamed);
  return unnamed < 0 && errno == EOPNOTSUPP;
#else
  return false;
#endif
}

bool refuse_empty_path_links() {
#if defined(__linux__) && defined(AT_EMPTY_PATH) && defined(SYS_linkat) && defined(SECCOMP_MODE_FILTER)
  return refuse_with_bits(SYS_linkat, 4, static_cast<std::uint32_t>(AT_EMPTY_PATH), ENOENT);
#else
  return false;
#endif
}

bool can_refuse_unnamed_files() {
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) return false;
  // _exit skips the exit handlers and stream buffers inherited from the parent.
  if (child == 0) _exit(refuse_unnamed_files() ? 0 : 1);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

}  // namespace fixtures
