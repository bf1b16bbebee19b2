# What the system must give beyond a C++17 compiler: desktop dialogs are started with clone()
# (CLONE_PIDFD, exit signal 0) and waited for through pidfds, which glibc declares from 2.36 on
# (sys/pidfd.h, P_PIDFD). Refused here with the reason, not by a compile error deep in the build.
set(KVZ_MINIMUM_GLIBC 2.36)

set(kvz_probe ${CMAKE_BINARY_DIR}/CMakeFiles/kvz-glibc-version.c)
file(WRITE ${kvz_probe} "#include <features.h>\nkvz_glibc_version __GLIBC__.__GLIBC_MINOR__\n")
execute_process(COMMAND ${CMAKE_C_COMPILER} -E -P ${kvz_probe}
                OUTPUT_VARIABLE kvz_probe_output ERROR_QUIET)
string(REGEX MATCH "kvz_glibc_version ([0-9]+) *\\. *([0-9]+)" kvz_glibc_match "${kvz_probe_output}")
if(NOT kvz_glibc_match)
    message(FATAL_ERROR "KV-ZENTRA_free needs the GNU C library (glibc) ${KVZ_MINIMUM_GLIBC} or newer; "
                        "${CMAKE_C_COMPILER} builds against another C library.")
endif()
set(KVZ_GLIBC_VERSION "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
if(KVZ_GLIBC_VERSION VERSION_LESS KVZ_MINIMUM_GLIBC)
    message(FATAL_ERROR "KV-ZENTRA_free needs glibc ${KVZ_MINIMUM_GLIBC} or newer (for sys/pidfd.h "
                        "and P_PIDFD, to start the file dialogs); this system has glibc ${KVZ_GLIBC_VERSION}. "
                        "Debian 12, Ubuntu 22.10 and Fedora 37 are the first releases with it.")
endif()

# Each call the dialog start makes, as the code spells it.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([[
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
extern "C" {
#include <sys/pidfd.h>
}
static int child (void*) { return 0; }
int main()
{
    int pidFd = -1;
    siginfo_t info {};
    static char stack[4096];
    return ::clone (child, stack + sizeof (stack), CLONE_VM | CLONE_VFORK | CLONE_PIDFD, nullptr, &pidFd)
         + ::waitid (P_PIDFD, (id_t) pidFd, &info, WEXITED | WNOHANG | __WALL)
         + ::pidfd_send_signal (pidFd, SIGKILL, nullptr, 0)
         + ::close_range (3, ~0U, 0)
         + ::prctl (PR_SET_PDEATHSIG, SIGKILL);
}
]] KVZ_HAVE_PIDFD_CALLS)
if(NOT KVZ_HAVE_PIDFD_CALLS)
    unset(KVZ_HAVE_PIDFD_CALLS CACHE)
    message(FATAL_ERROR "glibc ${KVZ_GLIBC_VERSION} is new enough, but its headers lack clone(CLONE_PIDFD), "
                        "waitid(P_PIDFD), pidfd_send_signal or close_range, which the file dialogs need: "
                        "see CMakeFiles/CMakeError.log.")
endif()
