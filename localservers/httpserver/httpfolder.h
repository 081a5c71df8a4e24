#pragma once

#include <string>

struct mg_connection;
struct FileFacts;

// The answer for a path that names a folder. Either the whole response goes
// out here (a redirect to the URI with "/", a listing, or an error) and the
// result is false, or the folder holds one of the "index_files", whose path
// and facts replace `path` and `facts` and the result is true.
bool handle_directory_request(mg_connection *conn, std::string *path, FileFacts *facts);
