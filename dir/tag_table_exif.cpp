/*
 * tag_table_exif.cpp - the built-in table of the tags of an EXIF private
 * directory.  Reading an EXIF directory replaces the handle's table by this
 * one; every record is a custom value that may change at any time.
 */
#include "dir/tag_table.h"

namespace {

using namespace tagtable;

// Supplies the fixed description of the EXIF tags as one constant array, with an accessor that
// lends it out together with its length. Rows run in ascending tag order, and a new row has to
// keep to it. Tags 40962 and 40963 have two rows each, LONG before SHORT, so a tag number alone
// does not settle the type. In each row the read and write counts agree; COUNT_VAR16 goes with
// PASS for SHORT and UNDEFINED, but with NOPASS for ASCII. Fixed ASCII counts include the
// terminating NUL: a date "YYYY:MM:DD HH:MM:SS" has 19 characters, hence 20.
constexpr FieldInfo kExifFields[] = {
    field(33434, 1, 1, RATIONAL, FIELDBIT_CUSTOM, CHG, NOPASS, "ExposureTime"),
    field(33437, 1, 1, RATIONAL, FIELDBIT_CUSTOM, CHG, NOPASS, "FNumber"),
    field(34850, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "ExposureProgram"),
    field(34852, COUNT_VAR16, COUNT_VAR16, ASCII, FIELDBIT_CUSTOM, CHG, NOPASS,
          "SpectralSensitivity"),
    field(34855, COUNT_VAR16, COUNT_VAR16, SHORT, FIELDBIT_CUSTOM, CHG, PASS, "ISOSpeedRatings"),
    field(34856, COUNT_VAR16, COUNT_VAR16, UNDEFINED, FIELDBIT_CUSTOM, CHG, PASS,
          "OptoelectricConversionFactor"),
    field(36864, 4, 4, UNDEFINED, FIELDBIT_CUSTOM, CHG, NOPASS, "ExifVersion"),
    field(36867, 20, 20, ASCII, FIELDBIT_CUSTOM, CHG, NOPASS, "DateTimeOriginal"),
    field(36868, 20, 20, ASCII, FIELDBIT_CUSTOM, CHG, NOPASS, "DateTimeDigitized"),
    field(37121, 4, 4, UNDEFINED, FIELDBIT_CUSTOM, CHG, NOPASS, "ComponentsConfiguration"),
    field(37122, 1, 1, RATIONAL, FIELDBIT_CUSTOM, CHG, NOPASS, "CompressedBitsPerPixel"),
    field(37377, 1, 1, SRATIONAL, FIELDBIT_CUSTOM, CHG, NOPASS, "ShutterSpeedValue"),
    field(37378, 1, 1, RATIONAL, FIELDBIT_CUSTOM, CHG, NOPASS, "ApertureValue"),
    field(37379, 1, 1, SRATIONAL, FIELDBIT_CUSTOM, CHG, NOPASS, "BrightnessValue"),
    field(37380, 1, 1, SRATIONAL, FIELDBIT_CUSTOM, CHG, NOPASS, "ExposureBiasValue"),
    field(37381, 1, 1, RATIONAL, FIELDBIT_CUSTOM, CHG, NOPASS, "MaxApertureValue"),
    field(37382, 1, 1, RATIONAL, FIELDBIT_CUSTOM, CHG, NOPASS, "SubjectDistance"),
    field(37383, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "MeteringMode"),
    field(37384, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "LightSource"),
    field(37385, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "Flash"),
    field(37386, 1, 1, RATIONAL, FIELDBIT_CUSTOM, CHG, NOPASS, "FocalLength"),
    field(37396, COUNT_VAR16, COUNT_VAR16, SHORT, FIELDBIT_CUSTOM, CHG, PASS, "SubjectArea"),
    field(37500, COUNT_VAR16, COUNT_VAR16, UNDEFINED, FIELDBIT_CUSTOM, CHG, PASS, "MakerNote"),
    field(37510, COUNT_VAR16, COUNT_VAR16, UNDEFINED, FIELDBIT_CUSTOM, CHG, PASS, "UserComment"),
    field(37520, COUNT_VAR16, COUNT_VAR16, ASCII, FIELDBIT_CUSTOM, CHG, NOPASS, "SubSecTime"),
    field(37521, COUNT_VAR16, COUNT_VAR16, ASCII, FIELDBIT_CUSTOM, CHG, NOPASS,
          "SubSecTimeOriginal"),
    field(37522, COUNT_VAR16, COUNT_VAR16, ASCII, FIELDBIT_CUSTOM, CHG, NOPASS,
          "SubSecTimeDigitized"),
    field(40960, 4, 4, UNDEFINED, FIELDBIT_CUSTOM, CHG, NOPASS, "FlashpixVersion"),
    field(40961, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "ColorSpace"),
    field(40962, 1, 1, LONG, FIELDBIT_CUSTOM, CHG, NOPASS, "PixelXDimension"),
    field(40962, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "PixelXDimension"),
    field(40963, 1, 1, LONG, FIELDBIT_CUSTOM, CHG, NOPASS, "PixelYDimension"),
    field(40963, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "PixelYDimension"),
    field(40964, 13, 13, ASCII, FIELDBIT_CUSTOM, CHG, NOPASS, "RelatedSoundFile"),
    field(41483, 1, 1, RATIONAL, FIELDBIT_CUSTOM, CHG, NOPASS, "FlashEnergy"),
    field(41484, COUNT_VAR16, COUNT_VAR16, UNDEFINED, FIELDBIT_CUSTOM, CHG, PASS,
          "SpatialFrequencyResponse"),
    field(41486, 1, 1, RATIONAL, FIELDBIT_CUSTOM, CHG, NOPASS, "FocalPlaneXResolution"),
    field(41487, 1, 1, RATIONAL, FIELDBIT_CUSTOM, CHG, NOPASS, "FocalPlaneYResolution"),
    field(41488, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "FocalPlaneResolutionUnit"),
    field(41492, 2, 2, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "SubjectLocation"),
    field(41493, 1, 1, RATIONAL, FIELDBIT_CUSTOM, CHG, NOPASS, "ExposureIndex"),
    field(41495, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "SensingMethod"),
    field(41728, 1, 1, UNDEFINED, FIELDBIT_CUSTOM, CHG, NOPASS, "FileSource"),
    field(41729, 1, 1, UNDEFINED, FIELDBIT_CUSTOM, CHG, NOPASS, "SceneType"),
    field(41730, COUNT_VAR16, COUNT_VAR16, UNDEFINED, FIELDBIT_CUSTOM, CHG, PASS, "CFAPattern"),
    field(41985, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "CustomRendered"),
    field(41986, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "ExposureMode"),
    field(41987, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "WhiteBalance"),
    field(41988, 1, 1, RATIONAL, FIELDBIT_CUSTOM, CHG, NOPASS, "DigitalZoomRatio"),
    field(41989, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "FocalLengthIn35mmFilm"),
    field(41990, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "SceneCaptureType"),
    field(41991, 1, 1, RATIONAL, FIELDBIT_CUSTOM, CHG, NOPASS, "GainControl"),
    field(41992, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "Contrast"),
    field(41993, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "Saturation"),
    field(41994, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "Sharpness"),
    field(41995, COUNT_VAR16, COUNT_VAR16, UNDEFINED, FIELDBIT_CUSTOM, CHG, PASS,
          "DeviceSettingDescription"),
    field(41996, 1, 1, SHORT, FIELDBIT_CUSTOM, CHG, NOPASS, "SubjectDistanceRange"),
    field(42016, 33, 33, ASCII, FIELDBIT_CUSTOM, CHG, NOPASS, "ImageUniqueID"),
};

}  // namespace

// Lends the table without copying it; the array itself has internal linkage, so this function is
// the way to it from other sources, under an unmangled C name. The caller must pass a valid count,
// as it is written without a check. The value stored is the number of rows, not of distinct tags:
// 58 rows describe 56 tags, since two tags have a row for each of two types. Because the size is
// taken from the array, adding or removing a row needs no change here. The function keeps no
// state, so calls may come in any order and any number.
extern "C" const FieldInfo *_TIFFGetExifFieldInfo(size_t *count)
{
    *count = sizeof kExifFields / sizeof kExifFields[0];
    // The array has static storage and is built at compile time, so the pointer is the same on
    // each call and does not depend on the order of static initialisers. The caller must not free
    // it, nor write to or free a record's name: the names are string literals that field() passed
    // through const_cast.
    return kExifFields;
}
