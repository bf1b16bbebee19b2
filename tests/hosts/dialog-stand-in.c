/* Stands in for zenity, kdialog and xdg-open in the tests (installed under those names in a
   folder of its own): writes down how it was started, then runs the behaviour the test chose
   as a shell script, with the same arguments, in this same process (its pid stays).

   With KVZ_FAKE_ARGS=BASE it writes, before it opens anything of its own:
     BASE.fds     each open descriptor as "N TARGET", one a line
     BASE.status  the SigBlk, SigIgn and PPid lines of /proc/self/status
     BASE.env     the value of WINDOWID (empty line when unset)
     BASE.cwd     the working folder
     BASE.pid     its process id
     BASE         its arguments, one a line (written last, by a rename: it is whole once seen)
   then executes /bin/sh KVZ_FAKE_BEHAVIOUR ARGS... */
#define _GNU_SOURCE
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char record[65536];
static size_t used;

static void add (const char* text)
{
    const size_t n = strlen (text);
    if (used + n < sizeof (record))
    {
        memcpy (record + used, text, n);
        used += n;
        record[used] = 0;
    }
}

static int save (const char* base, const char* suffix, const char* text)
{
    char name[4096];
    snprintf (name, sizeof (name), "%s%s", base, suffix);
    FILE* f = fopen (name, "w");
    if (f == NULL)
        return 0;
    fputs (text, f);
    return fclose (f) == 0;
}

int main (int argc, char** argv)
{
    const char* base = getenv ("KVZ_FAKE_ARGS");
    const char* behaviour = getenv ("KVZ_FAKE_BEHAVIOUR");
    if (base == NULL || behaviour == NULL)
        return 70;

    DIR* d = opendir ("/proc/self/fd");
    if (d == NULL)
        return 71;
    for (struct dirent* e; (e = readdir (d)) != NULL;)
    {
        if (e->d_name[0] == '.' || atoi (e->d_name) == dirfd (d))
            continue;
        char path[300], target[4096], line[4400];
        snprintf (path, sizeof (path), "/proc/self/fd/%s", e->d_name);
        const ssize_t n = readlink (path, target, sizeof (target) - 1);
        target[n > 0 ? n : 0] = 0;
        snprintf (line, sizeof (line), "%s %s\n", e->d_name, target);
        add (line);
    }
    closedir (d);
    if (! save (base, ".fds", record))
        return 72;

    used = 0;
    record[0] = 0;
    FILE* status = fopen ("/proc/self/status", "r");
    for (char line[512]; status != NULL && fgets (line, sizeof (line), status) != NULL;)
        if (strncmp (line, "SigBlk:", 7) == 0 || strncmp (line, "SigIgn:", 7) == 0 || strncmp (line, "PPid:", 5) == 0)
            add (line);
    if (status != NULL)
        fclose (status);

    const char* windowId = getenv ("WINDOWID");
    char text[4200], cwd[4096];
    snprintf (text, sizeof (text), "%s\n", windowId != NULL ? windowId : "");
    if (getcwd (cwd, sizeof (cwd)) == NULL)
        strcpy (cwd, "?");
    char pid[32];
    snprintf (pid, sizeof (pid), "%d\n", (int) getpid());
    if (! save (base, ".status", record) || ! save (base, ".env", text) || ! save (base, ".pid", pid)
        || ! save (base, ".cwd", strcat (cwd, "\n")))
        return 72;

    used = 0;
    record[0] = 0;
    for (int i = 1; i < argc; ++i)
    {
        add (argv[i]);
        add ("\n");
    }
    char temporary[4096], final[4096];
    snprintf (temporary, sizeof (temporary), "%s.tmp", base);
    snprintf (final, sizeof (final), "%s", base);
    if (! save (temporary, "", record) || rename (temporary, final) != 0)
        return 72;

    char** shellArgs = calloc ((size_t) argc + 2, sizeof (char*));
    if (shellArgs == NULL)
        return 73;
    shellArgs[0] = (char*) "sh";
    shellArgs[1] = (char*) behaviour;
    for (int i = 1; i < argc; ++i)
        shellArgs[i + 1] = argv[i];
    execv ("/bin/sh", shellArgs);
    return 74;
}
