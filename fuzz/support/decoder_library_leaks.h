/* The leak suppressions of the targets that open files through Debian's
 * decoder libraries, which keep memory that no caller can reach when they
 * refuse some files. Each names the library's module, not a function: the
 * libraries are built without frame pointers, so the fast unwinder often
 * stops at the library's own frame and never sees the function called. What
 * a suppression lets pass is only what is allocated with a frame of that
 * library on the stack; the engine's read callbacks, the one engine code
 * that runs there, allocate nothing, and a playback frees its file on a
 * refused open (the test build's leak check holds that). Every other leak,
 * the libraries' other modules' and the engine's own, still counts. */
#ifndef DECODER_LIBRARY_LEAKS_H
#define DECODER_LIBRARY_LEAKS_H

/* libvorbisfile (1.3.7): when ov_open_callbacks refuses a file, the lists of
 * stream serial numbers it gathered while reading headers (8 bytes each,
 * also in its recursive walk over a seekable file's links) are not freed. */
#define VORBISFILE_LEAK_SUPPRESSIONS "leak:libvorbisfile.so\n"

/* libopusfile (0.12): when op_open_callbacks refuses a chained file with a
 * damaged page while it checks the links' time stamps, it keeps the comment
 * header (vendor string and comments) of a link after the first, as large as
 * the file makes it; op_test_callbacks with op_test_open and op_free keeps
 * the same. */
#define OPUSFILE_LEAK_SUPPRESSIONS "leak:libopusfile.so\n"

#endif // DECODER_LIBRARY_LEAKS_H
