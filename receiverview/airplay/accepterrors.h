#pragma once

#include <cerrno>

// Errors that Linux's accept() reports for one connection (or a short
// shortage) rather than for the listening socket: a server goes on.
inline bool isTransientAcceptError(int error)
{
    switch (error) {
    case ECONNABORTED:
    case EINTR:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EPROTO:
    case ENOBUFS:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
    // Pending network errors of the new connection, passed on by accept().
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}
