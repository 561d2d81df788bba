// Takes one dropped file or folder into a writable mods root without overwriting anything.
#include "mods/moddrop_intake.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>
#include <string>
#include <strings.h>

#include "base/logtext.h"
#include "base/system.h"
#include "mods/modarchive.h"
#include "mods/modname.h"
#include "mods/rommod.h"
#include "mods/rompatch.h"

namespace {

// The order matters to mdChooseRoot, which takes the first root that can be written; the clash
// check in intakeInRoot looks through all three.
const char* const kRoots[3] = {"$S/mods", "$E/mods", "./mods"};

// Called by mdForEach once per entry; returning 0 stops the walk and makes mdForEach return 0 as
// well.
typedef int (*mdEntryFn)(void* ctx, const char* dir, const char* name);

// One of these exists per folder level during a copy: dst is that level's target folder, files
// counts what was copied at and below it, and err keeps the first failure. mdCopyTree adds a
// level's count and reason to its caller's context when the level ends.
struct mdTreeCtx {
    const char* dst;
    int depth;
    int files;
    char err[160];
};

// found keeps the path of the first match while n goes on counting, so found names the one choice
// only when n is 1.
struct mdFindCtx {
    char found[kMdPathMax];
    int n;
};

// An empty hit after the walk means that no entry had the name.
struct mdClashCtx {
    const char* stem;
    char hit[kMdPathMax];
};

// The length test comes first because s + n - m would point before the start of a string shorter
// than the suffix.
bool endsWithNoCase(const char* s, const char* suffix) {
    size_t n = strlen(s), m = strlen(suffix);
    return n >= m && strcasecmp(s + n - m, suffix) == 0;
}

// The result points into path and lives no longer than it does. A path ending in '/' gives an
// empty name, so callers strip trailing slashes first.
const char* baseName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// The mod name of a file (before its last ".", unless that is the first character) or of a
// folder (the whole name).
std::string mdStem(const char* name, bool isFile) {
    // The last dot decides: the file "pack.v2.zip" gives "pack.v2", while a folder "pack.v2" keeps
    // its whole name and a file ".zip" stays ".zip".
    const char* dot = isFile ? strrchr(name, '.') : nullptr;
    if (dot == nullptr || dot == name) {
        return name;
    }
    return std::string(name, size_t(dot - name));
}

// Strictly less, which leaves room for the closing NUL when the path is put into one of the
// kMdPathMax buffers.
bool fits(const std::string& s) {
    return s.size() < size_t(kMdPathMax);
}

// Calls fn for each entry of dir but "." and ".."; 0 when the folder cannot be read or fn
// stopped the walk. The folder itself is opened without following a link, unless it is a mods
// root the user set up (which may well be a link to a folder elsewhere).
int mdForEach(const char* dir, mdEntryFn fn, void* ctx, bool followDir = false) {
    int fd = open(dir, O_RDONLY | O_DIRECTORY | (followDir ? 0 : O_NOFOLLOW) | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
        // Only a failed fdopendir leaves fd to be closed here; after a successful one the
        // descriptor belongs to d and closedir closes it.
        close(fd);
        return 0;
    }
    int ok = 1;
    while (dirent* de = readdir(d)) {
        // Without this skip the recursive callbacks would enter the same folder again or climb
        // into its parent, and mdRemoveTree would delete from there.
        if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0) {
            continue;
        }
        if (!fn(ctx, dir, de->d_name)) {
            ok = 0;
            break;
        }
    }
    closedir(d);
    return ok;
}

void setErr(mdTreeCtx* c, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void setErr(mdTreeCtx* c, const char* fmt, ...) {
    if (c->err[0] != '\0') {
        return; // the first reason stays
    }
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(c->err, sizeof c->err, fmt, ap);
    va_end(ap);
}

// Declared ahead because mdCopyEntry and mdCopyTree call each other, once for each folder level.
int mdCopyTree(const char* src, const char* dst, int depth, mdTreeCtx* top);

// The mdForEach callback of mdCopyTree: copies one entry of dir into c->dst. A file that cannot be
// copied stops the whole walk; links, special files and entries that have vanished are passed over
// and the copy still counts as complete.
int mdCopyEntry(void* ctx, const char* dir, const char* name) {
    auto* c = static_cast<mdTreeCtx*>(ctx);
    const std::string from = std::string(dir) + "/" + name;
    const std::string to = std::string(c->dst) + "/" + name;
    if (!fits(from) || !fits(to)) {
        setErr(c, "a path in the folder is too long");
        return 0;
    }
    switch (mdStat(from.c_str())) {
    case MD_FILE:
        if (!mdCopyFile(from.c_str(), to.c_str())) {
            setErr(c, "cannot copy %s", name);
            return 0;
        }
        // Counted only after the copy succeeded, so the number in the final log line is files
        // really written.
        c->files++;
        return 1;
    case MD_FOLDER:
        // c becomes the "top" of the level below, so that level's count and first failure arrive
        // here and are handed further up when this level ends.
        return mdCopyTree(from.c_str(), to.c_str(), c->depth + 1, c);
    case MD_MISSING:
        return 1; // gone while we walked
    default:
        sysLogPrintf(LOG_WARNING, "moddrop: skipped '%s' (a link or special file)",
                     logEscape(from.c_str()).c_str());
        return 1;
    }
}

// Copies the folder src to dst (which must not exist); top keeps the file count and the first
// failure. 1 when everything was copied.
int mdCopyTree(const char* src, const char* dst, int depth, mdTreeCtx* top) {
    // The dropped folder itself is depth 0, so kMdTreeDepthMax levels of subfolders below it are
    // accepted and one more is refused.
    if (depth > kMdTreeDepthMax) {
        setErr(top, "the folder is nested deeper than %d levels", kMdTreeDepthMax);
        return 0;
    }
    // mkdir fails on a name that already exists, so a copy is never merged into a folder that was
    // there before.
    if (mkdir(dst, 0755) != 0) {
        setErr(top, "cannot create a folder in the mods root");
        return 0;
    }
    // A fresh context per folder, since dst and depth differ at each level.
    mdTreeCtx c = {};
    c.dst = dst;
    c.depth = depth;
    const int ok = mdForEach(src, mdCopyEntry, &c);
    top->files += c.files;
    // The reason from below goes up before the general one that follows: setErr keeps the first
    // text, so "cannot read the dropped folder" is recorded only when nothing more exact is known.
    if (c.err[0] != '\0') {
        setErr(top, "%s", c.err);
    }
    if (!ok) {
        setErr(top, "cannot read the dropped folder");
    }
    return ok;
}

// Returns 1 whatever became of the entry, so one that cannot be deleted does not keep its siblings
// from being removed.
int mdRemoveEntry(void* ctx, const char* dir, const char* name) {
    (void)ctx;
    mdRemoveTree((std::string(dir) + "/" + name).c_str());
    return 1;
}

// Looks only at the files directly in the dropped folder, without going into subfolders. It never
// stops the walk, because intakeInRoot names the full count when there is more than one.
int mdCountImportable(void* ctx, const char* dir, const char* name) {
    auto* f = static_cast<mdFindCtx*>(ctx);
    if (name[0] == '.' || !mdIsImportable(name)) {
        return 1;
    }
    const std::string p = std::string(dir) + "/" + name;
    if (mdStat(p.c_str()) != MD_FILE) {
        return 1;
    }
    if (f->n == 0) {
        snprintf(f->found, sizeof f->found, "%s", p.c_str());
    }
    f->n++;
    return 1;
}

// Lists in ctx the first entry whose mod name equals the new one, case aside.
int mdClashEntry(void* ctx, const char* dir, const char* name) {
    auto* c = static_cast<mdClashCtx*>(ctx);
    const std::string p = std::string(dir) + "/" + name;
    // Only an importable regular file loses its extension here. A new mod "cave" therefore clashes
    // with "Cave.bps" and with a folder "cave", but not with "cave.txt" or with a folder called
    // "cave.bps".
    const bool importableFile = mdIsImportable(name) && mdStat(p.c_str()) == MD_FILE;
    if (strcasecmp(mdStem(name, importableFile).c_str(), c->stem) == 0) {
        snprintf(c->hit, sizeof c->hit, "%s", p.c_str());
        // Ends the walk at the first clash; the caller looks at hit, not at the walk's result.
        return 0;
    }
    return 1;
}

// A writable mods root (created when missing, one level) in j->root; 0 when there is none.
int mdChooseRoot(mdJob* j) {
    for (int i = 0; i < 3; i++) {
        const std::string root = sysResolvePath(kRoots[i]);
        if (!fits(root)) {
            continue;
        }
        struct stat st;
        // stat follows links, so a root that is a link to a folder is accepted. A root that exists
        // as anything but a folder is passed over.
        if (stat(root.c_str(), &st) != 0) {
            if (mkdir(root.c_str(), 0755) != 0) {
                continue;
            }
        } else if (!S_ISDIR(st.st_mode)) {
            continue;
        }
        // Writability is tested by doing it: a file is created and removed again. O_NOFOLLOW keeps
        // a link of this name from having its target emptied, and a probe left from an earlier run
        // is simply opened again.
        const std::string probe = root + "/.moddrop-probe";
        int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            continue;
        }
        close(fd);
        // A root where files can be made but not deleted is no use, since the intake has to clear
        // its temporary copies there.
        if (unlink(probe.c_str()) != 0) {
            continue;
        }
        snprintf(j->root, sizeof j->root, "%s", root.c_str());
        j->rootIdx = i;
        return 1;
    }
    return 0;
}

// Logs and shows a refusal; always 0.
int refuse(const char* in, const char* title, const char* reason) {
    sysLogPrintf(LOG_WARNING, "moddrop: '%s' refused: %s", logEscape(in).c_str(), logEscape(reason).c_str());
    std::string src = in;
    // "/mods/cave/" would otherwise give an empty name in the notice. The size test leaves a lone
    // "/" as it is.
    while (src.size() > 1 && src.back() == '/') {
        src.pop_back();
    }
    mdNotice(8000, "%s: %.40s", title, baseName(src.c_str()));
    return 0;
}

bool printableAscii(const char* s) {
    for (; *s != '\0'; s++) {
        // Compared as unsigned bytes, so 0x80 and above, which make up every non-ASCII letter in
        // UTF-8, fail the upper bound. A space (0x20) passes.
        if (static_cast<unsigned char>(*s) < 0x20 || static_cast<unsigned char>(*s) > 0x7E) {
            return false;
        }
    }
    return true;
}

// The intake once the root is chosen; the archive work folder is removed by the caller.
int intakeInRoot(const char* in, mdJob* j) {
    std::string src = in;
    // Besides giving baseName something to return, this lets mdStat see a link as a link: lstat on
    // "cave/" would follow a link "cave" to the folder behind it.
    while (src.size() > 1 && src.back() == '/') {
        src.pop_back();
    }
    if (!fits(src)) {
        return refuse(in, "Not a mod", "the path is too long");
    }
    std::string name = baseName(src.c_str());
    // This is one of the MD_ values for what was dropped. j->kind is a separate code: 1 for a
    // patch or ROM that still needs importing, 2 for a prepared mod folder.
    const int kind = mdStat(src.c_str());
    if (kind == MD_MISSING) {
        return refuse(in, "Not a mod", "it does not exist");
    }
    if (kind == MD_LINK_OR_SPECIAL) {
        return refuse(in, "Not a mod", "links and special files are not copied");
    }
    if (kind == MD_FOLDER) {
        // Tested before patches are counted, so a prepared folder is taken whole even when patches
        // lie beside its .import folder.
        if (mdStat((src + "/.import/mod.json").c_str()) == MD_FILE) {
            j->kind = 2;
        } else {
            mdFindCtx f = {};
            if (!mdForEach(src.c_str(), mdCountImportable, &f)) {
                return refuse(in, "Not a mod", "cannot read the dropped folder");
            }
            if (f.n > 1) {
                char why[96];
                snprintf(why, sizeof why, "the folder holds %d patches or ROMs; drop the one you want", f.n);
                return refuse(in, "Not a mod", why);
            }
            if (f.n == 0) {
                return refuse(in, "Not a mod",
                              "not a mod folder (no .import/mod.json, and no patch or .z64 inside)");
            }
            // From here on the file inside stands for the drop, and the mod is named after it: a
            // folder "Pack" holding only "cave.bps" becomes the mod "cave".
            src = f.found;
            name = baseName(f.found);
            j->kind = 1;
        }
    } else if (name.size() > 4 && endsWithNoCase(name.c_str(), ".rar")) {
        return refuse(in, "Unpack it first",
                      "RAR archives are not read; unpack it and drop the patch or the mod folder");
    } else if (modArchiveIsSupported(name.c_str())) {
        // Taken now because src is about to be replaced: a mod from an archive carries the
        // archive's name, not that of the file found inside.
        const std::string a = mdStem(name.c_str(), true);
        const std::string work = std::string(j->root) + "/.moddrop-arch-tmp";
        if (!fits(work)) {
            return refuse(in, "Not a mod", "the mods folder path is too long");
        }
        // Clears what an interrupted run may have left, so that old files cannot turn up as
        // candidates. The folder name is fixed, so intakes into one root must run one after
        // another.
        mdRemoveTree(work.c_str());
        // Recorded before the extraction starts: a failed one leaves the entries it has written,
        // and mdIntake removes the folder only when this field is set.
        snprintf(j->archTmp, sizeof j->archTmp, "%s", work.c_str());
        char reason[256] = "";
        maSkipped skipped{};
        if (modArchiveExtract(src.c_str(), work.c_str(), reason, sizeof reason, &skipped) < 0) {
            return refuse(in, "Archive refused", reason);
        }
        char cand[1024] = "";
        char why[512] = "";
        const int found = modArchiveFindCandidate(work.c_str(), mdIsImportableCand, nullptr, cand,
                                                  sizeof cand, why, sizeof why, &skipped);
        if (found == 0) {
            return refuse(in, "Ambiguous archive", why);
        }
        src = cand;
        // A prepared folder is copied under the archive's name, whatever it is called inside.
        if (found == 2) {
            name = a;
            j->kind = 2;
        } else {
            // Searching only the last path part keeps a dot in a folder name from passing for the
            // extension. "Pack.zip" holding "fix/v3.bps" gives the name "Pack.bps".
            const char* dot = strrchr(baseName(cand), '.');
            name = a + (dot != nullptr ? dot : "");
            j->kind = 1;
        }
    } else if (mdIsImportable(name.c_str())) {
        j->kind = 1;
    } else {
        return refuse(in, "Not a mod",
                      "not a mod (expected a .xdelta/.vcdiff/.bps/.ips patch, a .z64 ROM, a mod folder, or a "
                      ".zip/.7z holding one of those)");
    }

    // The name checks wait until here because the branches above may have replaced the dropped
    // name with that of a file inside or of the archive.
    if (name[0] == '.') {
        return refuse(in, "Rename it first", "a name starting with '.' is hidden from the mod list");
    }
    if (!printableAscii(name.c_str())) {
        return refuse(in, "Rename it first", "rename it to plain ASCII letters first");
    }
    // A prepared folder "Cave 1.2" keeps its full name, since what follows the dot is no extension
    // there.
    const std::string stem = j->kind == 1 ? mdStem(name.c_str(), true) : name;
    if (stem.empty() || stem.size() > size_t(kMdStemMax)) {
        char why[64];
        snprintf(why, sizeof why, "the mod name must be 1-%d characters", kMdStemMax);
        return refuse(in, "Rename it first", why);
    }
    if (!modNameIsUsable(stem.c_str())) {
        return refuse(in, "Rename it first", kModNameRule);
    }
    // Filled in before the search below, which compares against j->stem.
    snprintf(j->stem, sizeof j->stem, "%s", stem.c_str());
    snprintf(j->name, sizeof j->name, "%s", name.c_str());
    snprintf(j->src, sizeof j->src, "%s", src.c_str());

    // All roots are searched, not just the chosen one, so a mod in another root also blocks the
    // name.
    for (const char* r : kRoots) {
        const std::string root = sysResolvePath(r);
        // A root is followed when it is a link: the clash rule holds wherever its mods live.
        struct stat st;
        if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            continue;
        }
        mdClashCtx c = {};
        c.stem = j->stem;
        // The return value is ignored because 0 may mean a clash or an unreadable folder; c.hit
        // tells them apart.
        mdForEach(root.c_str(), mdClashEntry, &c, true);
        if (c.hit[0] != '\0') {
            sysLogPrintf(
                LOG_WARNING,
                "moddrop: '%s' refused: a mod named '%s' already exists (%s); nothing was overwritten "
                "(delete or rename it first)",
                logEscape(in).c_str(), j->stem, logEscape(c.hit).c_str());
            mdNotice(8000, "Mod '%.32s' already exists", j->stem);
            return 0;
        }
    }

    // The copy grows under a hidden name and takes its final one only when complete, so a
    // half-copied mod never appears under the name the user sees. Both names lie in the same root,
    // which lets a plain rename do the last step.
    const std::string tmp = std::string(j->root) + "/.moddrop-tmp-" + name;
    const std::string fin = std::string(j->root) + "/" + name;
    if (!fits(tmp) || !fits(fin)) {
        sysLogPrintf(LOG_ERROR, "moddrop: '%s' refused: the mods folder path is too long",
                     logEscape(in).c_str());
        mdNotice(8000, "Mod path too long");
        return 0;
    }
    // A leftover of this name would make the copy fail, since both mdCopyTree and mdCopyFile
    // insist on creating their target.
    mdRemoveTree(tmp.c_str());
    const char* why = nullptr;
    mdTreeCtx c = {};
    // Asked again because src may by now be a file from the dropped folder or something in the
    // archive's work folder.
    if (mdStat(src.c_str()) == MD_FOLDER) {
        c.dst = tmp.c_str();
        if (!mdCopyTree(src.c_str(), tmp.c_str(), 0, &c)) {
            // Never an empty text: each failing path of mdCopyTree records a reason before it
            // returns 0.
            why = c.err;
        }
    } else if (mdCopyFile(src.c_str(), tmp.c_str())) {
        c.files = 1;
    } else {
        why = "cannot copy the file";
    }
    // rename(2) would replace an entry made meanwhile; this refuses instead.
    if (why == nullptr && renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, fin.c_str(), RENAME_NOREPLACE) != 0) {
        why = "cannot rename the copy into place";
    }
    if (why != nullptr) {
        // Covers a partial tree as well as a complete copy that could not be renamed; if
        // mdCopyFile has already deleted its own file, this does nothing.
        mdRemoveTree(tmp.c_str());
        sysLogPrintf(LOG_ERROR, "moddrop: '%s' not added: %s", logEscape(in).c_str(), logEscape(why).c_str());
        mdNotice(8000, "Mod '%.32s' not added: copy failed", j->stem);
        return 0;
    }
    sysLogPrintf(LOG_INFO, "moddrop: copied '%s' to %s (%s, %d file%s)", logEscape(src.c_str()).c_str(),
                 logEscape(fin.c_str()).c_str(), j->kind == 2 ? "prepared mod folder" : "patch/ROM to import",
                 c.files, c.files == 1 ? "" : "s");
    return 1;
}

// The text after "error:" on the last line that begins with it; false when there is none.
bool stampError(const std::string& text, std::string& reason) {
    // Kept apart from reason because an "error:" line with nothing after it still counts as an
    // error, with an empty reason.
    bool found = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // The last line may lack its newline; it then runs to the end of the text.
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(at, end - at);
        // rfind with position 0 is a test for a prefix. "error: bad header" followed by a carriage
        // return yields "bad header".
        if (line.rfind("error:", 0) == 0) {
            line.erase(0, 6);
            const size_t lead = line.find_first_not_of(" \t");
            line.erase(0, lead == std::string::npos ? line.size() : lead);
            while (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            // Overwritten by each later match, which is what makes the last error line win.
            reason = line;
            found = true;
        }
        at = end + 1;
    }
    return found;
}

// A mod past the list's cap is in the mods folder but cannot be picked: says so in place of
// "pick it". False when the mod is listed.
bool reportPastListCap(const mdJob* j, const char* done) {
    // Ranks count from 0, so kModListMax is the first one past the list and the log adds 1 for the
    // reader. A negative rank also ends in false here.
    const int rank = rommodListRank(j->stem);
    if (rank < kModListMax) {
        return false;
    }
    sysLogPrintf(LOG_WARNING,
                 "moddrop: mod '%s' %s, but it is not listed: the mod list holds the first %d mods by name "
                 "and this is mod %d; remove or rename a mod to pick it in F10 > Game > Mod",
                 j->stem, done, kModListMax, rank + 1);
    mdNotice(10000, "Mod '%.32s' %s: not listed (over %d mods)", j->stem, done, kModListMax);
    return true;
}

// A listed mod that comes before the list's last one pushes that one out: says which, beside
// "pick it". False when no mod left the list.
bool reportPushedOut(const mdJob* j, const char* done) {
    char out[64]; // a listed name is shorter
    const int rank = rommodListRank(j->stem);
    // The mod at rank kModListMax is the one just past the end. With room for three, adding "c" to
    // "a", "b", "d" leaves "d" at rank 3, and it is the one reported. A new mod that is itself
    // unlisted has pushed nobody out.
    if (rank < 0 || rank >= kModListMax || !rommodListNameAtRank(kModListMax, out, sizeof out)) {
        return false;
    }
    const std::string left = logEscape(out);
    sysLogPrintf(LOG_WARNING,
                 "moddrop: mod '%s' left the mod list: it holds the first %d mods by name and '%s' comes "
                 "before it; remove or rename a mod to pick '%s' in F10 > Game > Mod",
                 left.c_str(), kModListMax, j->stem, left.c_str());
    mdNotice(10000, "Mod '%.22s' %s: pick it in F10; '%.22s' left the list", j->stem, done, out);
    return true;
}

} // namespace

// Uses lstat, so a link is reported as a link whatever it points to. Any failure of the call, not
// just an absent path, comes back as MD_MISSING.
int mdStat(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) {
        return MD_MISSING;
    }
    if (S_ISREG(st.st_mode)) {
        return MD_FILE;
    }
    return S_ISDIR(st.st_mode) ? MD_FOLDER : MD_LINK_OR_SPECIAL;
}

int mdIsImportable(const char* name) {
    if (name == nullptr) {
        return 0;
    }
    // The length test keeps a file called just ".z64" from counting as a ROM.
    return rompatchIsPatchName(name) || (strlen(name) >= 5 && endsWithNoCase(name, ".z64"));
}

// Gives mdIsImportable the signature modArchiveFindCandidate wants; the extra argument is not
// used, and intakeInRoot passes null for it.
int mdIsImportableCand(const char* name, void*) {
    return mdIsImportable(name);
}

int mdCopyFile(const char* src, const char* dst) {
    int in = open(src, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        return 0;
    }
    struct stat st;
    // Checks the file that was actually opened, so a change of the path after an earlier mdStat
    // cannot slip in a folder or device.
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return 0;
    }
    // O_EXCL refuses a target that already exists, and it also means that the unlink on failure
    // can only hit a file created here.
    int out = open(dst, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        close(in);
        return 0;
    }
    // On the heap: 64 KiB of thread-local storage would leave threads with small stacks (the
    // audio device's is 64 KiB) unable to start.
    std::vector<char> storage(65536);
    char* const buf = storage.data();
    const size_t bufSize = storage.size();
    int ok = 1;
    for (;;) {
        ssize_t n = read(in, buf, bufSize);
        // A signal arriving during the call is no failure; the read is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // 0 bytes is the end of the file and a success, a negative result is a read error.
            ok = n == 0;
            break;
        }
        // write may take less than it was given: of 65536 bytes it may accept 40000, and the next
        // round then offers the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < n && ok;) {
            ssize_t w = write(out, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            // A write of 0 bytes counts as a failure too, otherwise this loop could turn forever.
            if (w <= 0) {
                ok = 0;
            } else {
                done += w;
            }
        }
        if (!ok) {
            break;
        }
    }
    close(in);
    // Some file systems report a failed write only at close, so the copy is not good until this
    // succeeds.
    if (close(out) != 0) {
        ok = 0;
    }
    if (!ok) {
        unlink(dst); // ours: O_EXCL made it
    }
    return ok;
}

// Deletes a file, link or whole folder; a missing path is fine. Links are unlinked, never entered,
// so nothing outside the tree is touched. Failures are not reported.
void mdRemoveTree(const char* p) {
    const int kind = mdStat(p);
    if (kind == MD_MISSING) {
        return;
    }
    if (kind == MD_FOLDER) {
        // The contents go first, because rmdir only removes an empty folder.
        mdForEach(p, mdRemoveEntry, nullptr);
        rmdir(p);
    } else {
        unlink(p);
    }
}

int mdIntake(const char* in, mdJob* j) {
    // Zeroing the job matters for the end of this function: an empty archTmp there means that no
    // archive was unpacked.
    memset(j, 0, sizeof *j);
    if (!mdChooseRoot(j)) {
        sysLogPrintf(LOG_ERROR,
                     "moddrop: '%s' refused: no mods folder is writable (tried $S/mods, $E/mods, ./mods)",
                     logEscape(in).c_str());
        mdNotice(8000, "No writable mods folder");
        return 0;
    }
    // The clean-up sits here, after the call, so that it covers every return inside intakeInRoot,
    // refusals included.
    const int ok = intakeInRoot(in, j);
    if (j->archTmp[0] != '\0') {
        mdRemoveTree(j->archTmp);
    }
    return ok;
}

void mdReport(const mdJob* j) {
    // A prepared folder needs no import, so being copied is the whole success. For a patch or ROM
    // the outcome is read below from what the import left in the folder named after the mod.
    if (j->kind == 2) {
        // Asked first, since a mod beyond the list's cap must not be announced as one to pick.
        if (reportPastListCap(j, "added")) {
            return;
        }
        sysLogPrintf(LOG_INFO, "moddrop: mod '%s' added; pick it in F10 > Game > Mod", j->stem);
        // reportPushedOut shows a notice of its own when it applies, so the plain one is for the
        // other case only.
        if (!reportPushedOut(j, "added")) {
            mdNotice(8000, "Mod '%.32s' added: pick it in F10", j->stem);
        }
        return;
    }
    const std::string dir = std::string(j->root) + "/" + j->stem;
    FILE* f = fopen((dir + "/IMPORT.txt").c_str(), "rb");
    if (f == nullptr) {
        sysLogPrintf(
            LOG_ERROR,
            "moddrop: mod '%s' not imported: the converter or the base ROM is missing (see the "
            "rommod/romconvert lines above); the file stays in the mods folder and is retried at the "
            "next launch",
            j->stem);
        mdNotice(10000, "Mod '%.32s' not imported: no converter", j->stem);
        return;
    }
    // A stamp is a few lines; a larger one is read only as far as this.
    std::string text(65536, '\0');
    // Cut to the bytes really read, so the zero filling does not reach the line search.
    text.resize(fread(text.data(), 1, text.size(), f));
    fclose(f);
    std::string reason;
    // An error line in the stamp outweighs a mod.json that exists; without one, the import still
    // counts as done only if that file is there.
    if (!stampError(text, reason)) {
        if (mdStat((dir + "/.import/mod.json").c_str()) == MD_FILE) {
            if (reportPastListCap(j, "imported")) {
                return;
            }
            sysLogPrintf(LOG_INFO, "moddrop: mod '%s' imported; pick it in F10 > Game > Mod", j->stem);
            if (!reportPushedOut(j, "imported")) {
                mdNotice(8000, "Mod '%.32s' imported: pick it in F10", j->stem);
            }
            return;
        }
        reason = "the import wrote no .import/mod.json";
    }
    sysLogPrintf(LOG_ERROR,
                 "moddrop: mod '%s' import failed: %s (see %s/%s/IMPORT.txt; delete that folder to retry)",
                 j->stem, logEscape(reason.c_str()).c_str(), logEscape(j->root).c_str(), j->stem);
    mdNotice(10000, "Mod '%.32s' import failed", j->stem);
}
