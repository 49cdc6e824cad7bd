// The JPEG library's message texts, built from the library's own list so that every code
// it raises has its text.
#include <cstdio>

#include <jpeglib.h>

#include "tessera/display.h"

// The version and copyright texts come from a header the library does not install.
#define JVERSION "libjpeg 6b API"
#define JCOPYRIGHT_SHORT "Independent JPEG Group and libjpeg-turbo contributors"
#define JMESSAGE(code, string) string,
extern "C" const char* const jMsgTable[] = {
#include <jerror.h>
    nullptr};
