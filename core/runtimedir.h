#pragma once

#include <QString>

// The per-user folder for sockets and locks: $XDG_RUNTIME_DIR (made, mode
// 0700, when missing) when it is a real folder (no symbolic link) of ours
// with mode 0700 that is not read-only and whose path leaves room for a
// socket's name, else "<temp>/kivrun-<uid>" (/tmp for a temp folder whose
// path is too long as well) (a set one that is not ours alone, as `su` without
// "-" leaves another user's, or one others may write into, is not used: a
// Warn line says why, once). That shared place may have been
// made by someone else first: it is used only when it is a real folder (no
// symbolic link) of ours with mode 0700, and is created so when missing.
// Otherwise a fresh private folder "<temp>/kivrun-<uid>-XXXXXX" is made once
// per process (Warn line with the reason), and every later call returns it;
// copies of the client then no longer meet through the folder. The private
// folder and what it holds are removed when the process ends (ExitCleanup). Tests give
// each run its own XDG_RUNTIME_DIR, so their single-instance gates never
// meet. Any thread may call it.
QString userRuntimeDir();

namespace RuntimeDir
{
// The longest name the client gives a socket there (the single-instance
// guard's): a local socket's whole path must fit the system's 108 bytes.
constexpr int kLongestSocketName = 44;

// Why a folder may not hold our sockets and secrets; an empty text when it
// may: it exists, is a folder and no symbolic link, belongs to this user,
// allows nobody else anything (mode 0700), is not read-only, and its path
// is short enough for a socket in it.
QString unusableReason(const QString &path);

// The longest path (in bytes) a folder for sockets may have.
int longestFolderBytes();
} // namespace RuntimeDir
