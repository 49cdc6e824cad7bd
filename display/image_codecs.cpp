// The image file codecs, one slot per format in the order the recogniser asks them. A
// codec fills its slot's procedures here when it joins the library.
#include "tessera/internal/display.h"

extern "C" {

DT_ImageCodec gDT_ImageCodecs[kDTCodecCount] = {
    {kDTFileBMP, TS_FOURCC('B', 'M', 'P', ' '), BMP_CheckFileType, BMP_Decode, BMP_Encode},
    {kDTFileGIF, TS_FOURCC('G', 'I', 'F', ' '), GIF_CheckFileType, GIF_Decode, GIF_Encode},
    {kDTFileJPEG, TS_FOURCC('J', 'F', 'I', 'F'), JPEG_CheckFileType, JPEG_Decode, JPEG_Encode},
    {kDTFilePNG, TS_FOURCC('P', 'N', 'G', ' '), PNG_CheckFileType, PNG_Decode, PNG_Encode},
    {kDTFilePICT, kDTFilePICT, PICT_CheckFileType, PICT_Decode, PICT_Encode},
    {kDTFilePPAT, kDTFilePPAT, PPAT_CheckFileType, PPAT_Decode, PPAT_Encode},
    {kDTFileTGA, TS_FOURCC('T', 'G', 'A', ' '), TGA_CheckFileType, TGA_Decode, TGA_Encode},
};

}  // extern "C"
