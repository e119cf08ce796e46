/*
 * stubs_table.cpp - the constant stubs table exported as the client data of
 * the Tcl package "rastkit".  Each slot holds the function of that name;
 * reserved slots hold null so that the slots behind them never move.
 */
#include "core/handle.h"
#include "rastkit_stubs.h"

// clang-format off
extern "C" const RastkitStubs rastkitStubs = {
    int(RASTKIT_STUBS_MAGIC),
    nullptr,
    TIFFGetVersion, /* 0 */
    TIFFFindCODEC, /* 1 */
    TIFFRegisterCODEC, /* 2 */
    TIFFUnRegisterCODEC, /* 3 */
    _TIFFmalloc, /* 4 */
    _TIFFrealloc, /* 5 */
    _TIFFmemset, /* 6 */
    _TIFFmemcpy, /* 7 */
    _TIFFmemcmp, /* 8 */
    _TIFFfree, /* 9 */
    TIFFClose, /* 10 */
    TIFFFlush, /* 11 */
    TIFFFlushData, /* 12 */
    TIFFGetField, /* 13 */
    TIFFVGetField, /* 14 */
    TIFFGetFieldDefaulted, /* 15 */
    TIFFVGetFieldDefaulted, /* 16 */
    TIFFReadDirectory, /* 17 */
    TIFFScanlineSize, /* 18 */
    TIFFRasterScanlineSize, /* 19 */
    TIFFStripSize, /* 20 */
    TIFFVStripSize, /* 21 */
    TIFFTileRowSize, /* 22 */
    TIFFTileSize, /* 23 */
    TIFFVTileSize, /* 24 */
    TIFFDefaultStripSize, /* 25 */
    TIFFDefaultTileSize, /* 26 */
    TIFFFileno, /* 27 */
    TIFFGetMode, /* 28 */
    TIFFIsTiled, /* 29 */
    TIFFIsByteSwapped, /* 30 */
    TIFFIsUpSampled, /* 31 */
    TIFFIsMSB2LSB, /* 32 */
    TIFFCurrentRow, /* 33 */
    TIFFCurrentDirectory, /* 34 */
    TIFFNumberOfDirectories, /* 35 */
    TIFFCurrentDirOffset, /* 36 */
    TIFFCurrentStrip, /* 37 */
    TIFFCurrentTile, /* 38 */
    TIFFReadBufferSetup, /* 39 */
    TIFFWriteBufferSetup, /* 40 */
    TIFFWriteCheck, /* 41 */
    TIFFCreateDirectory, /* 42 */
    TIFFLastDirectory, /* 43 */
    TIFFSetDirectory, /* 44 */
    TIFFSetSubDirectory, /* 45 */
    TIFFUnlinkDirectory, /* 46 */
    TIFFSetField, /* 47 */
    TIFFVSetField, /* 48 */
    TIFFWriteDirectory, /* 49 */
    TIFFReassignTagToIgnore, /* 50 */
    TIFFPrintDirectory, /* 51 */
    TIFFReadScanline, /* 52 */
    TIFFWriteScanline, /* 53 */
    TIFFReadRGBAImage, /* 54 */
    TIFFReadRGBAStrip, /* 55 */
    TIFFReadRGBATile, /* 56 */
    TIFFRGBAImageOK, /* 57 */
    TIFFRGBAImageBegin, /* 58 */
    TIFFRGBAImageGet, /* 59 */
    TIFFRGBAImageEnd, /* 60 */
    TIFFOpen, /* 61 */
    TIFFFdOpen, /* 62 */
    TIFFClientOpen, /* 63 */
    TIFFFileName, /* 64 */
    TIFFError, /* 65 */
    TIFFWarning, /* 66 */
    TIFFSetErrorHandler, /* 67 */
    TIFFSetWarningHandler, /* 68 */
    TIFFSetTagExtender, /* 69 */
    TIFFComputeTile, /* 70 */
    TIFFCheckTile, /* 71 */
    TIFFNumberOfTiles, /* 72 */
    TIFFReadTile, /* 73 */
    TIFFWriteTile, /* 74 */
    TIFFComputeStrip, /* 75 */
    TIFFNumberOfStrips, /* 76 */
    TIFFReadEncodedStrip, /* 77 */
    TIFFReadRawStrip, /* 78 */
    TIFFReadEncodedTile, /* 79 */
    TIFFReadRawTile, /* 80 */
    TIFFWriteEncodedStrip, /* 81 */
    TIFFWriteRawStrip, /* 82 */
    TIFFWriteEncodedTile, /* 83 */
    TIFFWriteRawTile, /* 84 */
    TIFFSetWriteOffset, /* 85 */
    TIFFSwabShort, /* 86 */
    TIFFSwabLong, /* 87 */
    TIFFSwabDouble, /* 88 */
    TIFFSwabArrayOfShort, /* 89 */
    TIFFSwabArrayOfLong, /* 90 */
    TIFFSwabArrayOfDouble, /* 91 */
    TIFFReverseBits, /* 92 */
    TIFFGetBitRevTable, /* 93 */
    nullptr, /* 94 reserved */
    nullptr, /* 95 reserved */
    nullptr, /* 96 reserved */
    nullptr, /* 97 reserved */
    nullptr, /* 98 reserved */
    nullptr, /* 99 reserved */
    TIFFPredictorInit, /* 100 */
    nullptr, /* 101 reserved */
    nullptr, /* 102 reserved */
    nullptr, /* 103 reserved */
    nullptr, /* 104 reserved */
    nullptr, /* 105 reserved */
    nullptr, /* 106 reserved */
    nullptr, /* 107 reserved */
    nullptr, /* 108 reserved */
    nullptr, /* 109 reserved */
    _TIFFSetupFieldInfo, /* 110 */
    _TIFFMergeFieldInfo, /* 111 */
    _TIFFPrintFieldInfo, /* 112 */
    TIFFFindFieldInfo, /* 113 */
    TIFFFieldWithTag, /* 114 */
    _TIFFSampleToTagType, /* 115 */
    nullptr, /* 116 reserved */
    nullptr, /* 117 reserved */
    nullptr, /* 118 reserved */
    nullptr, /* 119 reserved */
    _TIFFgetMode, /* 120 */
    _TIFFNoRowEncode, /* 121 */
    _TIFFNoStripEncode, /* 122 */
    _TIFFNoTileEncode, /* 123 */
    _TIFFNoRowDecode, /* 124 */
    _TIFFNoStripDecode, /* 125 */
    _TIFFNoTileDecode, /* 126 */
    _TIFFNoPostDecode, /* 127 */
    _TIFFNoPreCode, /* 128 */
    _TIFFNoSeek, /* 129 */
    _TIFFSwab16BitData, /* 130 */
    _TIFFSwab32BitData, /* 131 */
    _TIFFSwab64BitData, /* 132 */
    TIFFFlushData1, /* 133 */
    TIFFFreeDirectory, /* 134 */
    TIFFDefaultDirectory, /* 135 */
    TIFFSetCompressionScheme, /* 136 */
    _TIFFSetDefaultCompressionState, /* 137 */
    _TIFFDefaultStripSize, /* 138 */
    _TIFFDefaultTileSize, /* 139 */
    _TIFFsetByteArray, /* 140 */
    _TIFFsetString, /* 141 */
    _TIFFsetShortArray, /* 142 */
    _TIFFsetLongArray, /* 143 */
    _TIFFsetFloatArray, /* 144 */
    _TIFFsetDoubleArray, /* 145 */
    _TIFFprintAscii, /* 146 */
    _TIFFprintAsciiTag, /* 147 */
    TIFFInitDumpMode, /* 148 */
    TIFFInitPackBits, /* 149 */
    TIFFInitCCITTRLE, /* 150 */
    TIFFInitCCITTRLEW, /* 151 */
    TIFFInitCCITTFax3, /* 152 */
    TIFFInitCCITTFax4, /* 153 */
    TIFFInitThunderScan, /* 154 */
    TIFFInitNeXT, /* 155 */
    TIFFInitLZW, /* 156 */
    nullptr, /* 157 reserved */
    nullptr, /* 158 reserved */
    nullptr, /* 159 reserved */
    nullptr, /* 160 reserved */
    nullptr, /* 161 reserved */
    TIFFInitOrloLog, /* 162 */};
// clang-format on

static_assert(sizeof(RastkitStubs) == 2 * sizeof(void *) + RASTKIT_STUBS_SLOTS * sizeof(void (*)()),
              "stubs table layout: magic word, hooks word, then one pointer per slot");
