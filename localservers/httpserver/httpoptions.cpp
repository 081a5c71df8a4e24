/*
 * Checks and applies the server's settings by name through one static table. find_option walks the
 * rows until it meets the exact name, and the row's setter then receives the context and the new
 * text, answering 1 to accept or 0 to refuse. Some setters only judge the text, such as the
 * key=value lists and the access list, while others change the context. Those changes are made
 * under a lock: log files under log_mutex, the thread limit under thr_mutex.
 */
#include "localservers/httpserver/httpoptions.h"

#include "localservers/httpserver/httpcontext.h"
#include "localservers/httpserver/httplisteners.h"
#include "localservers/httpserver/httplog.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// "key1=value1,key2=value2": neither side of an entry may be empty.
int checkKeyValueList(mg_context *ctx, const char *value)
{
    if (value == nullptr) {
        return 1;
    }
    const std::string list = value;
    size_t start = 0;
    // The "<=" allows one more pass with start at the very end, so an empty value or a trailing
    // comma gives an empty entry and is refused. In "a=1," the size is 4 and start becomes 4,
    // which leaves an entry without "=". After a last good entry, start is size + 1 and the loop
    // ends.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string entry = list.substr(start, end - start);
        const size_t equals = entry.find('=');
        // Only the first "=" splits the entry, so a value may contain more of them: "a=b=c"
        // passes, while "=b" and "a=" do not.
        if (equals == std::string::npos || equals == 0 || equals + 1 == entry.size()) {
            cry(ctx, nullptr, "Invalid list specified: [%s], expecting key1=value1,key2=value2,...",
                value);
            return 0;
        }
        start = end + 1;
    }
    return 1;
}

// The SSL support is not part of this build: the libraries are never loaded,
// so a certificate cannot be set and "s" ports stay refused.
int setSslCertificate(mg_context *ctx, const char *value)
{
    if (value == nullptr) {
        return 1;
    }
    cry(ctx, nullptr, "%s: cannot load %s", "load_dll", "libssl.so.3");
    return 0;
}

// Accepts null or a path that exists at this moment; the file is neither opened nor parsed here.
int setGlobalPasswords(mg_context *, const char *value)
{
    struct stat info {
    };
    return value == nullptr || stat(value, &info) == 0 ? 1 : 0;
}

// Opens the new file first and then swaps it in under the lock. The swap also happens when the
// open failed: the old file is closed, the slot gets its fallback, and the result is 0.
int openLogFile(mg_context *ctx, const char *value, FILE **slot, bool isErrorLog)
{
    FILE *opened = nullptr;
    if (value != nullptr) {
        // "a" appends, so earlier log lines survive a restart; "e" sets close-on-exec, so a
        // program started by this process does not inherit the descriptor.
        opened = fopen(value, "ae");
        if (opened == nullptr) {
            cry(ctx, nullptr, "%s(%s): %s", "open_log_file", value, strerror(errno));
        }
    }
    // log_access holds the same mutex while it writes, so the stream cannot be closed in the
    // middle of a line.
    std::lock_guard<std::mutex> lock(ctx->log_mutex);
    // Standard error belongs to the whole process and must not be closed here, although the error
    // log's slot may hold it.
    if (*slot != nullptr && *slot != stderr) {
        fclose(*slot);
    }
    // Without a file of its own the error log stays on standard error, where
    // the server writes when nothing else is set.
    *slot = opened != nullptr ? opened : (isErrorLog ? stderr : nullptr);
    return value == nullptr || opened != nullptr ? 1 : 0;
}

int setAccessLog(mg_context *ctx, const char *value)
{
    return openLogFile(ctx, value, &ctx->access_log, false);
}

int setErrorLog(mg_context *ctx, const char *value)
{
    return openLogFile(ctx, value, &ctx->error_log, true);
}

// Runs the list against address 0 just to have its text parsed: only -1 refuses the value, and an
// allow or deny result for that address does not matter.
int setAcl(mg_context *ctx, const char *value)
{
    return value == nullptr || check_acl(ctx, value, 0) != -1 ? 1 : 0;
}

// Unlike the other setters, this one refuses null, so the limit cannot be cleared.
int setMaxThreads(mg_context *ctx, const char *value)
{
    if (value == nullptr) {
        return 0;
    }
    const long count = strtol(value, nullptr, 10);
    std::lock_guard<std::mutex> lock(ctx->thr_mutex);
    // Clamped before the cast, because a long can exceed an int: "-5" gives 0 and "5000000000"
    // gives INT_MAX. Text that does not start with a number also gives 0, as strtol returns that.
    ctx->max_threads = count < 0 ? 0 : (count > INT_MAX ? INT_MAX : static_cast<int>(count));
    return 1;
}

// Descriptions and defaults are the server's own texts.
const OptionRow kOptions[] = {
    {"root", OPT_ROOT, "\tWeb root directory", nullptr, nullptr},
    {"index_files", OPT_INDEX_FILES, "Index files", "index.html,index.htm,index.cgi", nullptr},
    {"ssl_cert", OPT_SSL_CERTIFICATE, "SSL certificate file", nullptr, setSslCertificate},
    {"ports", OPT_PORTS, "Listening ports", nullptr, set_ports_option},
    {"dir_list", OPT_DIR_LIST, "Directory listing", "yes", nullptr},
    {"protect", OPT_PROTECT, "URI to htpasswd mapping", nullptr, checkKeyValueList},
    {"cgi_ext", OPT_CGI_EXTENSIONS, "CGI extensions", ".cgi,.pl,.php", nullptr},
    {"cgi_interp", OPT_CGI_INTERPRETER, "CGI interpreter to use with all CGI scripts", nullptr,
     nullptr},
    {"cgi_env", OPT_CGI_ENV, "Custom CGI enviroment variables", nullptr, checkKeyValueList},
    {"ssi_ext", OPT_SSI_EXTENSIONS, "SSI extensions", ".shtml,.shtm", nullptr},
    {"auth_realm", OPT_AUTH_REALM, "Authentication domain name", kDefaultAuthRealm, nullptr},
    {"auth_gpass", OPT_AUTH_GPASSWD, "Global passwords file", nullptr, setGlobalPasswords},
    {"auth_PUT", OPT_AUTH_PUT, "PUT,DELETE auth file", nullptr, nullptr},
    {"access_log", OPT_ACCESS_LOG, "Access log file", nullptr, setAccessLog},
    {"error_log", OPT_ERROR_LOG, "Error log file", nullptr, setErrorLog},
    {"aliases", OPT_ALIASES, "Path=URI mappings", nullptr, checkKeyValueList},
    // The administration page is not part of this build; the URI is kept.
    {"admin_uri", OPT_ADMIN_URI, "Administration page URI", nullptr, nullptr},
    {"acl", OPT_ACL, "\tAllow/deny IP addresses/subnets", nullptr, setAcl},
    {"max_threads", OPT_MAX_THREADS, "Maximum simultaneous threads to spawn", "100", setMaxThreads},
    {"idle_time", OPT_IDLE_TIME, "Time in seconds connection stays idle", "10", nullptr},
    {"mime_types", OPT_MIME_TYPES, "Comma separated list of ext=mime_type pairs", nullptr,
     checkKeyValueList},
    {nullptr, 0, nullptr, nullptr, nullptr},
};

} // namespace

const OptionRow *option_table()
{
    return kOptions;
}

const OptionRow *find_option(const char *name)
{
    if (name == nullptr) {
        return nullptr;
    }
    // The closing row with a null name stops the scan before strcmp could be handed a null
    // pointer, so new rows must go above it.
    for (const OptionRow *row = kOptions; row->name != nullptr; ++row) {
        if (strcmp(row->name, name) == 0) {
            return row;
        }
    }
    return nullptr;
}
