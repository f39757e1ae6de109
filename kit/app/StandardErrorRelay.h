// Standard error that never blocks the application. A dock started by a
// session or a script may get a pipe or a socket for standard error that
// nobody reads; once its buffer is full, each diagnostic line would block
// the thread writing it, the application's own among them. So descriptor 2
// becomes a pipe of ours that one thread drains at once into a bounded
// queue and writes on through a description of its own that never blocks
// (the original description, shared with whoever started us, keeps its
// flags). Lines that find the queue full are dropped; a line saying how
// many comes before the next one written. Standard error that is a file, a
// terminal or /dev/null is left as it is.
//
// RelayStandardError: the main thread, before any other thread is made
// (BApplication's constructor does it); once a process, later calls do
// nothing. FlushStandardError: any thread, before the process ends without
// its exit handlers (_exit, abort); waits a bounded while for the queue to
// go out. At exit the queue goes out as far as the reader takes it within
// a bounded while, and descriptor 2 is the never-blocking description from
// then on. Sanitizer reports, written just before a process dies, go to
// the original description directly.
#pragma once

namespace kit {

void RelayStandardError();
void FlushStandardError();

}  // namespace kit
