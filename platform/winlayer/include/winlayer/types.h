/*
 * Basic types of the window layer. Plain C so that the client library's
 * public C header can name a window handle without pulling in C++.
 */
#ifndef WINLAYER_TYPES_H
#define WINLAYER_TYPES_H

#include <stdint.h>

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uintptr_t UINT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;

/* Opaque handles: never dereferenced by callers. The window handle and
 * UINT are also defined, identically, by the client library's header. */
#ifndef WINLAYER_WINDOW_TYPES_DEFINED
#define WINLAYER_WINDOW_TYPES_DEFINED
typedef struct WinlayerWindowHandle* HWND;
typedef unsigned int UINT;
#endif
typedef struct WinlayerGlobalHandle* HGLOBAL;

#endif
