/*
 * Keeps one process-wide shared path in two resolved forms and compares request paths with it.
 * Setting the path stores its canonical and its lexical form as of that moment; matching copies
 * both under the lock, then resolves the request's path afresh and compares whole strings.
 */
#include "localservers/httpserver/sharedpath.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace
{

struct SharedState {
    std::mutex mutex;
    std::string text;      // as given
    std::string canonical; // realpath() when it was set; empty when that failed
    std::string lexical;   // absolute and lexically normal
};

SharedState &state()
{
    static SharedState shared;
    return shared;
}

std::string canonicalPath(const std::string &path)
{
    char resolved[PATH_MAX];
    // realpath() also fails for a path that does not exist, so an empty result can mean unresolved
    // as well as unset.
    if (path.empty() || realpath(path.c_str(), resolved) == nullptr) {
        return std::string();
    }
    return resolved;
}

// Absolute, without "." or ".." components, repeated or trailing slashes.
std::string lexicalPath(const std::string &path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        return std::string();
    }
    std::string normal = absolute.lexically_normal().string();
    // "/a/b/" becomes "/a/b", while the root "/" keeps its only slash.
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

} // namespace

void SharedPath::set(const char *path)
{
    const std::string text = path != nullptr ? path : "";
    // Both forms are worked out before the lock is taken, so slow file system calls do not hold up
    // workers in match().
    const std::string canonical = canonicalPath(text);
    const std::string lexical = text.empty() ? std::string() : lexicalPath(text);
    SharedState &shared = state();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.text = text;
    shared.canonical = canonical;
    shared.lexical = lexical;
}

std::string SharedPath::text()
{
    SharedState &shared = state();
    std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.text;
}

SharedPath::Match SharedPath::match(const std::string &mappedPath, std::string *canonical)
{
    std::string sharedCanonical;
    std::string sharedLexical;
    {
        SharedState &shared = state();
        std::lock_guard<std::mutex> lock(shared.mutex);
        sharedCanonical = shared.canonical;
        sharedLexical = shared.lexical;
    }
    // An empty lexical form means there is nothing to match. A NUL is refused because c_str()
    // would end the path there, and a shorter path would be resolved.
    if (sharedLexical.empty() || mappedPath.find('\0') != std::string::npos ||
        mappedPath.find(".htpasswd") != std::string::npos ||
        sharedCanonical.find(".htpasswd") != std::string::npos) {
        return Match::NotShared;
    }
    // A shared path that did not exist when it was set is matched by its
    // name until it appears.
    const std::string &expected = sharedCanonical.empty() ? sharedLexical : sharedCanonical;
    const std::string resolved = canonicalPath(mappedPath);
    if (!resolved.empty()) {
        if (resolved != expected) {
            return Match::NotShared;
        }
        *canonical = resolved;
        return Match::Shared;
    }
    // The path does not resolve now, so only its spelling can be compared; `canonical` is left
    // untouched.
    const std::string lexical = lexicalPath(mappedPath);
    if (!lexical.empty() && (lexical == sharedLexical || lexical == sharedCanonical)) {
        return Match::Gone;
    }
    return Match::NotShared;
}

bool SharedPath::isInsideFolder(const std::string &folder, const std::string &path)
{
    if (folder.empty()) {
        return false;
    }
    // The slash keeps siblings out: for "/a/doc" the prefix is "/a/doc/", which "/a/document" does
    // not begin with. The folder itself does not count as inside.
    const std::string prefix = folder.back() == '/' ? folder : folder + '/';
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}
