/*
 * Basic types of the window layer. Plain C so that the client library's
 * public C header can name a window handle without pulling in C++.
 */
#ifndef WINLAYER_TYPES_H
#define WINLAYER_TYPES_H

#include <stdint.h>

typedef int BOOL;
typedef unsigned int UINT;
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

/* Opaque handles: never dereferenced by callers. */
typedef struct WinlayerWindowHandle* HWND;
typedef struct WinlayerGlobalHandle* HGLOBAL;

#endif
