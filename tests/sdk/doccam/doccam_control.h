/* Control interface of the document camera: a GenTL producer for tests that serves
 * whatever GenICam documents a test hands it. It has one system, one interface
 * "DocIF" and one device "DocCam" with its camera port. Every port is plain memory:
 * what was written reads back, everything else reads 0. Tests reach these functions
 * by dlopen of the producer file. Results: 0 on success, a GenTL error code. */
#ifndef DOCCAM_CONTROL_H
#define DOCCAM_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The ports, in module order. */
enum { DOCCAM_SYSTEM = 0, DOCCAM_INTERFACE = 1, DOCCAM_DEVICE = 2, DOCCAM_CAMERA = 3 };

/* Address in every port where its document is served. */
#define DOCCAM_DOCUMENT_ADDRESS 0xF0000000u

/* No documents, empty memory, no short reads. */
void doccam_reset(void);
/* Serves data as the port's document ("Local:" URL; named .zip when data starts like a
 * zip archive). size 0 removes the document: the port then names no URL. */
int32_t doccam_serve(int32_t port, const void *data, size_t size);
/* Names another URL for the port's document (a "File:" URL, a malformed one). */
int32_t doccam_set_url(int32_t port, const char *url);
/* Reads that start at address answer success with only `answered` bytes. */
int32_t doccam_short_read(int32_t port, uint64_t address, size_t answered);
/* The largest read asked of the port since the last reset, in bytes. */
uint64_t doccam_largest_read(int32_t port);

#ifdef __cplusplus
}
#endif

#endif
