// Fixed-size integer names, status codes and type codes shared by every kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
typedef unsigned char uchar;

typedef int32 status_t;
typedef int64 bigtime_t;
typedef uint32 type_code;

// Status codes. Every failure is negative; B_OK is the only success.
enum : status_t {
	B_OK = 0,
	B_ERROR = -1,
	B_NO_MEMORY = -0x7fff0000,
	B_BAD_VALUE,
	B_BAD_INDEX,
	B_BAD_TYPE,
	B_NAME_NOT_FOUND,
	B_BAD_PORT_ID,
	B_BAD_TEAM_ID,
	B_BAD_HANDLER,
	B_TIMED_OUT,
	B_WOULD_BLOCK,
	B_ENTRY_NOT_FOUND,
	B_NO_INIT,
	B_NOT_ALLOWED,
	B_BAD_DATA,
	B_BUSY,
	B_UNSUPPORTED,
};

// Field type codes of BMessage.
enum : type_code {
	B_ANY_TYPE = 'ANYT',
	B_BOOL_TYPE = 'BOOL',
	B_INT32_TYPE = 'LONG',
	B_INT64_TYPE = 'LLNG',
	B_FLOAT_TYPE = 'FLOT',
	B_POINTER_TYPE = 'PNTR',
	B_POINT_TYPE = 'BPNT',
	B_RECT_TYPE = 'RECT',
	B_STRING_TYPE = 'CSTR',
};

#ifndef NULL
#define NULL nullptr
#endif
