#pragma once
// What the system tells about processes and this machine, for the names of temporary
// files and the mode of new ones. On Linux it is read from /proc; the portable build
// (and a Linux without /proc) keeps to plain POSIX, knowing less.
#include <cstddef>
#include <string>

namespace vex {

// This process's id.
long long CurrentProcessId();
// The start time of a process (clock ticks after boot, so that a reused process id is
// told apart), 0 when it cannot be read (always, in the portable build).
unsigned long long ProcessStartTime(long long pid);
// Whether the process `pid`, which had the start time `start` (0: unknown), has ended.
// With a start time, a process of that id that started at another time counts as
// ended; without one, only a process id that no process has is judged: on Linux that
// is never trusted (the id may be in use again), in the portable build it is the test.
bool ProcessEnded(long long pid, unsigned long long start);
// This machine's boot and process-id namespace as 8 hex digits ("0" when unknown):
// equal marks mean that a process id written on one can be looked up on the other.
// The portable build marks the host name (its process ids are not told apart across
// boots, so a start time is not needed there to judge an id).
const std::string& HostMark();
// What HostMark is made from: the system's words for this boot and process-id
// namespace (the host name in the portable build), empty when unknown.
std::string HostIdentity();
// When this machine started (seconds since the epoch), 0 when unknown.
long long BootTime();
// The process's umask (the permission bits taken away from new files), read without
// changing it where the system allows.
unsigned CurrentUmask();
// A path that names the open file fd, for linking a file that has no name yet into a
// folder; empty where the system has none.
std::string DescriptorPath(int fd);
// How many files the process may have open at once.
size_t OpenFileLimit();
// Runs before() just before the process is copied (fork), then afterInParent() in the
// parent and afterInChild() in the child, on the thread that copied it: a unit whose
// threads hold a lock or state of its own keeps it whole in the child. Does nothing
// where the system makes no such copies.
void CallAroundFork(void (*before)(), void (*afterInParent)(), void (*afterInChild)());

}  // namespace vex
