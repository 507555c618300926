// Basic types of the desktop API: sized integers, status codes, time values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include <Errors.h>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
typedef int64 bigtime_t;  // microseconds
typedef uint32 type_code; // four-character type code, e.g. 'RGBC'
typedef uint32 perform_code;

typedef int32 thread_id;
typedef int32 team_id;
typedef int32 image_id;
typedef int32 port_id;
typedef int32 sem_id;

#define B_INFINITE_TIMEOUT (9223372036854775807LL)

#ifndef NULL
#define NULL NULL
#endif
