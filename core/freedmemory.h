#pragma once

// What a cast frees goes back to the system. The encoder's pictures, the
// frames and the sound buffers are allocated and freed by the worker threads
// of a cast; glibc keeps what they free in its arenas for a later allocation,
// and a new cast runs on new threads, so an idle window kept 80-110 MB after
// one cast and grew with every further one, though what it held in use
// stayed the same. Two things hand it back:
//   - large blocks (a MiB and more: frames, the encoder's pictures) are
//     mapped on their own and unmapped when freed. glibc's own threshold for
//     that rises to the largest block freed so far (up to 32 MiB), which
//     puts a second cast's pictures in the arenas, where the kernel's huge
//     pages, which the encoder asks for, keep them resident after the free;
//   - what the smaller ones leave free in the arenas is handed back once a
//     cast has ended.
namespace FreedMemory
{
// Fixes the threshold for blocks of their own. Before any thread but the
// first starts (main() calls it first).
void setUpAllocator();
// Hands what the process has freed back to the system. Thread: any; the
// work (a walk of every arena, tens of milliseconds after a large cast) runs
// on Qt's global thread pool, never on the caller's; a call while one is
// queued adds nothing.
void handBack();
} // namespace FreedMemory
