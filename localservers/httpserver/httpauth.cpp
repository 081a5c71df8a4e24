/*
 * Checks HTTP Digest answers against password files. check_authorization picks the file through
 * openPasswordFile and lets the request pass when there is none, while is_authorized_for_put uses
 * one configured file and refuses without it. Both then run checkPasswordFile, which parses the
 * Authorization header, tests the nonce's age and the URI, and recomputes the digest from the
 * stored hash. The request head and the decoded URI must already be filled in on the connection.
 */
#include "localservers/httpserver/httpauth.h"

#include "core/asciitext.h"
#include "localservers/httpserver/httpconnection.h"
#include "localservers/httpserver/httplog.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace
{

constexpr size_t kMaxAuthorizationSize = 8191;
constexpr int kPasswordLineSize = 256;

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

struct DigestAnswer {
    std::string user, cnonce, response, uri, qop, nc, nonce;
    bool hasUser = false, hasCnonce = false, hasResponse = false, hasUri = false;
    bool hasQop = false, hasNc = false, hasNonce = false;
};

// The text up to the first of `separators`, which is skipped with the run of
// separators after it.
std::string takeWord(const std::string &text, size_t *pos, const char *separators)
{
    // From `nc=00000001, cnonce="c"` a call with "=" returns `nc` and a second with ", " returns
    // `00000001`, leaving the position on `cnonce`. With no separator left, the rest of the text
    // is the word and the position moves to the end, which stops the caller's loop.
    const size_t end = text.find_first_of(separators, *pos);
    std::string word = text.substr(*pos, end == std::string::npos ? std::string::npos : end - *pos);
    if (end == std::string::npos) {
        *pos = text.size();
    } else {
        *pos = text.find_first_not_of(separators, end);
        if (*pos == std::string::npos) {
            *pos = text.size();
        }
    }
    return word;
}

//   Authorization: Digest username="u", realm="r", nonce="1700000000",
//                  uri="/x", qop=auth, nc=00000001, cnonce="c", response="..."
// A value runs to the next comma or blank; a quoted one loses its quotes.
bool parseDigest(const std::string &header, DigestAnswer *answer)
{
    if (!AsciiText::startsWithIgnoringCase(header, "Digest ")) {
        return false;
    }
    std::string rest = header.substr(7, kMaxAuthorizationSize);
    size_t pos = rest.find_first_not_of(" \t");
    if (pos == std::string::npos) {
        return false;
    }
    while (pos < rest.size()) {
        const std::string name = takeWord(rest, &pos, "=");
        std::string value = takeWord(rest, &pos, ", ");
        if (!value.empty() && value[0] == '"') {
            value.erase(0, 1);
            if (!value.empty()) {
                value.pop_back();
            }
        }
        if (value.empty()) {
            break;
        }
        const struct {
            const char *name;
            std::string *field;
            bool *found;
        } fields[] = {
            {"username", &answer->user, &answer->hasUser},
            {"cnonce", &answer->cnonce, &answer->hasCnonce},
            {"response", &answer->response, &answer->hasResponse},
            {"uri", &answer->uri, &answer->hasUri},
            {"qop", &answer->qop, &answer->hasQop},
            {"nc", &answer->nc, &answer->hasNc},
            {"nonce", &answer->nonce, &answer->hasNonce},
        };
        // Names outside the table, such as realm, are skipped, and a repeated name keeps its last
        // value.
        for (const auto &field : fields) {
            if (name == field.name) {
                *field.field = value;
                *field.found = true;
            }
        }
    }
    return true;
}

bool isFreshNonce(const std::string &nonce)
{
    // At most 18 digits always fit in a long long, so std::stoll below can neither overflow nor
    // throw.
    if (nonce.empty() || nonce.size() > 18 ||
        nonce.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long long issued = std::stoll(nonce);
    const long long now = static_cast<long long>(time(nullptr));
    // A nonce of 1700000000 is accepted while the clock reads 1700000000 to 1700000300, both ends
    // included.
    return issued <= now && now - issued <= kNonceLifetimeSeconds;
}

bool checkPasswordFile(mg_connection *conn, FILE *file)
{
    const std::string *header = findHeader(conn->head, "Authorization");
    DigestAnswer answer;
    if (header == nullptr || !parseDigest(*header, &answer)) {
        return false;
    }
    // The name is set before the digest is verified, so it is also there on a request that is then
    // refused.
    if (answer.hasUser) {
        conn->remote_user = answer.user;
    }
    // All but the user name go into the digest or are compared with the request, and the user name
    // selects the password line, so an answer lacking one cannot be checked.
    if (!answer.hasUser || !answer.hasCnonce || !answer.hasResponse || !answer.hasUri ||
        !answer.hasQop || !answer.hasNc || !answer.hasNonce) {
        return false;
    }
    // Our nonce is the time of the challenge: a replayed answer goes stale,
    // and an answer made for another URI does not open this one.
    if (!isFreshNonce(answer.nonce) || answer.uri != conn->head.target) {
        return false;
    }
    const std::string realm = option_value(conn->ctx, OPT_AUTH_REALM).value_or(std::string());

    char line[kPasswordLineSize];
    while (fgets(line, sizeof(line), file) != nullptr) {
        // Cuts the line end, whether LF or CRLF; on a last line without one this rewrites the
        // terminator already there.
        line[strcspn(line, "\r\n")] = '\0';
        const char *firstColon = strchr(line, ':');
        const char *secondColon = firstColon ? strchr(firstColon + 1, ':') : nullptr;
        // Lines without two colons, or with an empty user or realm, are passed over rather than
        // ending the search.
        if (firstColon == nullptr || secondColon == nullptr || firstColon == line ||
            secondColon == firstColon + 1) {
            continue;
        }
        const std::string user(static_cast<const char *>(line), firstColon);
        const std::string domain(firstColon + 1, secondColon);
        const char *digestStart = secondColon + 1 + strspn(secondColon + 1, " \t");
        const std::string digest(digestStart, strcspn(digestStart, " \t"));
        if (digest.empty()) {
            continue;
        }
        // The realm is compared with the server's own setting; the one named in the client's
        // header is not used.
        if (user != answer.user || domain != realm) {
            continue;
        }
        // The stored digest already is md5(user:realm:password), so the password itself is never
        // needed. The inner hash ties the answer to this method and URI: for GET on /x it covers
        // "GET:/x".
        const std::string expected =
            mg_md5({digest, ":", answer.nonce, ":", answer.nc, ":", answer.cnonce, ":", answer.qop,
                    ":", mg_md5({conn->head.method, ":", answer.uri})});
        // The first line matching user and realm decides, so a later duplicate is not tried.
        // Letter case is ignored because mg_md5 writes lower-case hex while a client may send
        // upper-case.
        return answer.response.size() == 32 &&
               AsciiText::equalsIgnoringCase(answer.response, expected);
    }
    return false;
}

FilePtr openPasswordFile(mg_connection *conn, const std::string &path, bool isDirectory)
{
    const std::string protect = option_value(conn->ctx, OPT_PROTECT).value_or(std::string());
    size_t start = 0;
    while (start < protect.size()) {
        size_t end = protect.find(',', start);
        if (end == std::string::npos) {
            end = protect.size();
        }
        const std::string entry = protect.substr(start, end - start);
        const size_t equals = entry.find('=');
        // For the entry "/docs=/etc/pw" the equals sign is at 5, so the first five characters of
        // the URI must be "/docs". It is a plain text prefix, which "/docs2" matches too. The
        // first matching entry wins, so a longer prefix must be listed before a shorter one.
        if (equals != std::string::npos && conn->uri.compare(0, equals, entry, 0, equals) == 0) {
            const std::string name = entry.substr(equals + 1);
            FilePtr file(fopen(name.c_str(), "re"));
            if (file) {
                return file;
            }
            cry(conn->ctx, conn, "%s: cannot open %s: %s", "check_authorization", name.c_str(),
                strerror(errno));
            break;
        }
        start = end + 1;
    }

    // Once this option is set the search ends here, and no .htpasswd is looked for.
    if (const std::optional<std::string> global = option_value(conn->ctx, OPT_AUTH_GPASSWD)) {
        FilePtr file(fopen(global->c_str(), "re"));
        if (!file) {
            cry(conn->ctx, conn, "fopen(%s): %s", global->c_str(), strerror(errno));
        }
        return file;
    }

    std::string name;
    if (isDirectory) {
        name = path + "/.htpasswd";
    } else {
        // A request for "/srv/a/b.txt" looks for "/srv/a/.htpasswd".
        const size_t slash = path.find_last_of('/');
        name = (slash == std::string::npos ? std::string() : path.substr(0, slash)) + "/.htpasswd";
    }
    return FilePtr(fopen(name.c_str(), "re"));
}

} // namespace

std::string mg_md5(std::initializer_list<std::string_view> texts)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Feeding the parts in turn gives the same digest as hashing them joined, without building the
    // joined string.
    for (const std::string_view text : texts) {
        hash.addData(text.data(), static_cast<int>(text.size()));
    }
    return hash.result().toHex().toStdString();
}

bool check_authorization(mg_connection *conn, const std::string &path, bool isDirectory)
{
    const FilePtr file = openPasswordFile(conn, path, isDirectory);
    return !file || checkPasswordFile(conn, file.get());
}

bool is_authorized_for_put(mg_connection *conn)
{
    const std::optional<std::string> name = option_value(conn->ctx, OPT_AUTH_PUT);
    if (!name) {
        return false;
    }
    const FilePtr file(fopen(name->c_str(), "re"));
    return file && checkPasswordFile(conn, file.get());
}
