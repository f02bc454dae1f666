/* The leak suppression of the targets that open Vorbis files through Debian's
 * libvorbisfile (1.3.7). When ov_open_callbacks refuses a file, the lists of
 * stream serial numbers it gathered while reading headers (8 bytes each, also
 * in its recursive walk over a seekable file's links) are not freed, and no
 * caller can reach them. The library is built without frame pointers, so the
 * fast unwinder often stops at the library's own frame and never sees
 * ov_open_callbacks: the suppression names the library. What it lets pass
 * is only what is allocated with a libvorbisfile frame on the stack; the
 * engine's read callbacks, the one engine code that runs there, allocate
 * nothing, and the playback frees its file on a refused open (the test
 * build's leak check holds that). Every other leak still counts. */
#ifndef VORBISFILE_LEAK_H
#define VORBISFILE_LEAK_H

#define VORBISFILE_LEAK_SUPPRESSIONS "leak:libvorbisfile.so\n"

#endif // VORBISFILE_LEAK_H
