/*
 * rastkit_tags.h - tag numbers and the values callers pass for them.
 *
 * Tag constants are TAG_ plus the tag's table name in upper snake case
 * (ImageWidth -> TAG_IMAGE_WIDTH).  Value constants are the tag's prefix
 * plus the value's name (COMPRESSION_LZW, ORIENTATION_TOP_LEFT).
 * Included by rastkit.h; not meant to be included on its own.
 */
#ifndef RASTKIT_TAGS_H
#define RASTKIT_TAGS_H

/* clang-format off */
/* Core tags */
#define TAG_SUBFILE_TYPE                       254u /* SubfileType */
/* Superseded by SubfileType but still found in older files. Its values are the plain numbers 1 to
   3, while SubfileType holds bits, so the two sets of constants cannot be exchanged: a page is 3
   here and 0x2 there. */
#define TAG_OLD_SUBFILE_TYPE                   255u /* OldSubfileType */
#define TAG_IMAGE_WIDTH                        256u /* ImageWidth */
/* Length is the format's word for height: the number of pixel rows, not a size in bytes. */
#define TAG_IMAGE_LENGTH                       257u /* ImageLength */
/* Counts the bits of one sample, not of a whole pixel. 8-bit RGB has 8 here and 3 in
   SamplesPerPixel, which makes 24 bits per pixel. */
#define TAG_BITS_PER_SAMPLE                    258u /* BitsPerSample */
#define TAG_COMPRESSION                        259u /* Compression */
#define TAG_PHOTOMETRIC_INTERPRETATION         262u /* PhotometricInterpretation */
/* The doubled h belongs to the table name, so both this constant and the THRESHHOLDING_ values
   below carry it. */
#define TAG_THRESHHOLDING                      263u /* Threshholding */
#define TAG_CELL_WIDTH                         264u /* CellWidth */
#define TAG_CELL_LENGTH                        265u /* CellLength */
/* Concerns the order of bits inside each data byte. The byte order of multi-byte numbers is a
   separate matter, set by the file header. */
#define TAG_FILL_ORDER                         266u /* FillOrder */
#define TAG_DOCUMENT_NAME                      269u /* DocumentName */
#define TAG_IMAGE_DESCRIPTION                  270u /* ImageDescription */
#define TAG_MAKE                               271u /* Make */
#define TAG_MODEL                              272u /* Model */
/* One file offset per strip. The appender works on dir.stripOffsets, where 0 means the strip has
   no place yet and sends its first piece through placeStrip. Tiled images go through the same
   array, indexed by curTile. */
#define TAG_STRIP_OFFSETS                      273u /* StripOffsets */
#define TAG_ORIENTATION                        274u /* Orientation */
/* Extra samples are included in this count: RGB with one alpha channel has 4 samples here and one
   entry in ExtraSamples. */
#define TAG_SAMPLES_PER_PIXEL                  277u /* SamplesPerPixel */
/* The last strip may be shorter than the rest. With 100 rows and 32 rows per strip there are 4
   strips, the last one covering 4 rows. */
#define TAG_ROWS_PER_STRIP                     278u /* RowsPerStrip */
/* Counts bytes as stored, after compression. When a strip is rewritten, placeStrip keeps the old
   count as the available room and restarts the count at 0. With an old count of 500, a first piece
   of 400 bytes goes into the old place; a second of 200 would make 600, so continueStrip first
   moves the 400 bytes to the end of the file. */
#define TAG_STRIP_BYTE_COUNTS                  279u /* StripByteCounts */
#define TAG_MIN_SAMPLE_VALUE                   280u /* MinSampleValue */
#define TAG_MAX_SAMPLE_VALUE                   281u /* MaxSampleValue */
/* Pixels per ResolutionUnit, so the number means nothing without that tag: 300 per inch is about
   118 per centimeter. */
#define TAG_X_RESOLUTION                       282u /* XResolution */
#define TAG_Y_RESOLUTION                       283u /* YResolution */
#define TAG_PLANAR_CONFIGURATION               284u /* PlanarConfiguration */
#define TAG_PAGE_NAME                          285u /* PageName */
#define TAG_X_POSITION                         286u /* XPosition */
#define TAG_Y_POSITION                         287u /* YPosition */
#define TAG_FREE_OFFSETS                       288u /* FreeOffsets */
#define TAG_FREE_BYTE_COUNTS                   289u /* FreeByteCounts */
#define TAG_GRAY_RESPONSE_UNIT                 290u /* GrayResponseUnit */
/* The entries are integers scaled by GrayResponseUnit. An entry of 150 with RESPONSE_UNIT_100S
   stands for an optical density of 1.50. */
#define TAG_GRAY_RESPONSE_CURVE                291u /* GrayResponseCurve */
#define TAG_RESOLUTION_UNIT                    296u /* ResolutionUnit */
/* Holds a pair: the page's number, counted from 0, and the total number of pages, where 0 means
   the total is not known. */
#define TAG_PAGE_NUMBER                        297u /* PageNumber */
#define TAG_COLOR_RESPONSE_UNIT                300u /* ColorResponseUnit */
#define TAG_TRANSFER_FUNCTION                  301u /* TransferFunction */
#define TAG_SOFTWARE                           305u /* Software */
#define TAG_DATE_TIME                          306u /* DateTime */
#define TAG_ARTIST                             315u /* Artist */
#define TAG_HOST_COMPUTER                      316u /* HostComputer */
#define TAG_WHITE_POINT                        318u /* WhitePoint */
#define TAG_PRIMARY_CHROMATICITIES             319u /* PrimaryChromaticities */
/* Holds three tables of 2^BitsPerSample 16-bit entries, all reds first, then all greens, then all
   blues. An 8-bit palette thus has 3 * 256 = 768 entries, and the green of index i is at 256 + i. */
#define TAG_COLOR_MAP                          320u /* ColorMap */
#define TAG_HALFTONE_HINTS                     321u /* HalftoneHints */
/* Tiles at the right and bottom edges are stored at full size with padding. An image 100 pixels
   wide with 64-pixel tiles needs 2 tiles across, and the second has 36 columns of real data. */
#define TAG_TILE_WIDTH                         322u /* TileWidth */
#define TAG_TILE_LENGTH                        323u /* TileLength */
#define TAG_TILE_OFFSETS                       324u /* TileOffsets */
#define TAG_TILE_BYTE_COUNTS                   325u /* TileByteCounts */
/* Holds file offsets of child directories, which are reached through this tag and not through the
   main chain of directories. */
#define TAG_SUB_IFD                            330u /* SubIFD */
#define TAG_INK_SET                            332u /* InkSet */
#define TAG_INK_NAMES                          333u /* InkNames */
#define TAG_NUMBER_OF_INKS                     334u /* NumberOfInks */
#define TAG_DOT_RANGE                          336u /* DotRange */
#define TAG_TARGET_PRINTER                     337u /* TargetPrinter */
#define TAG_EXTRA_SAMPLES                      338u /* ExtraSamples */
#define TAG_SAMPLE_FORMAT                      339u /* SampleFormat */
/* Stored in the type of the samples themselves, so it can express negative or floating-point
   limits, which the unsigned 16-bit MinSampleValue cannot. */
#define TAG_SMIN_SAMPLE_VALUE                  340u /* SMinSampleValue */
#define TAG_SMAX_SAMPLE_VALUE                  341u /* SMaxSampleValue */
#define TAG_CLIP_PATH                          343u /* ClipPath */
#define TAG_X_CLIP_PATH_UNITS                  344u /* XClipPathUnits */
#define TAG_Y_CLIP_PATH_UNITS                  345u /* YClipPathUnits */
#define TAG_YCBCR_COEFFICIENTS                 529u /* YCbCrCoefficients */
/* A pair of factors, horizontal then vertical. With 2,2 a block of 2 by 2 pixels shares one Cb and
   one Cr, so 4 pixels take 6 samples where full sampling takes 12. Size computations have to allow
   for this. */
#define TAG_YCBCR_SUBSAMPLING                  530u /* YCbCrSubsampling */
#define TAG_YCBCR_POSITIONING                  531u /* YCbCrPositioning */
#define TAG_REFERENCE_BLACK_WHITE              532u /* ReferenceBlackWhite */
#define TAG_XML_PACKET                         700u /* XMLPacket */
/* Numbers from 32768 up are the private range of the format. They fit an unsigned 16-bit field but
   turn negative in a signed one, hence the u suffix matters in comparisons. This tag is the older
   way to mark an alpha channel, replaced by ExtraSamples. */
#define TAG_MATTEING                           32995u /* Matteing */
/* Older counterpart of SampleFormat. The name does not refer to the field type of a directory
   entry. */
#define TAG_DATA_TYPE                          32996u /* DataType */
#define TAG_IMAGE_DEPTH                        32997u /* ImageDepth */
#define TAG_TILE_DEPTH                         32998u /* TileDepth */
#define TAG_IMAGE_FULL_WIDTH                   33300u /* ImageFullWidth */
#define TAG_IMAGE_FULL_LENGTH                  33301u /* ImageFullLength */
#define TAG_TEXTURE_FORMAT                     33302u /* TextureFormat */
#define TAG_TEXTURE_WRAP_MODES                 33303u /* TextureWrapModes */
#define TAG_FIELD_OF_VIEW_COTANGENT            33304u /* FieldOfViewCotangent */
#define TAG_MATRIX_WORLD_TO_SCREEN             33305u /* MatrixWorldToScreen */
#define TAG_MATRIX_WORLD_TO_CAMERA             33306u /* MatrixWorldToCamera */
#define TAG_COPYRIGHT                          33432u /* Copyright */
#define TAG_RICH_TIFF_IPTC                     33723u /* RichTIFFIPTC */
#define TAG_PHOTOSHOP                          34377u /* Photoshop */
/* The value is the file offset of a separate directory, and the tags of the EXIF group below are
   entries of that directory, not of the image's own. */
#define TAG_EXIF_IFD_OFFSET                    34665u /* EXIFIFDOffset */
/* The table name contains a space, unlike its neighbours; the constant turns it into an
   underscore. */
#define TAG_ICC_PROFILE                        34675u /* ICC Profile */
#define TAG_GPS_IFD_OFFSET                     34853u /* GPSIFDOffset */
#define TAG_STO_NITS                           37439u /* StoNits */
#define TAG_INTEROPERABILITY_IFD_OFFSET        40965u /* InteroperabilityIFDOffset */
#define TAG_DNG_VERSION                        50706u /* DNGVersion */
#define TAG_DNG_BACKWARD_VERSION               50707u /* DNGBackwardVersion */
#define TAG_UNIQUE_CAMERA_MODEL                50708u /* UniqueCameraModel */
#define TAG_LOCALIZED_CAMERA_MODEL             50709u /* LocalizedCameraModel */
#define TAG_CFA_PLANE_COLOR                    50710u /* CFAPlaneColor */
#define TAG_CFA_LAYOUT                         50711u /* CFALayout */
#define TAG_LINEARIZATION_TABLE                50712u /* LinearizationTable */
/* Gives the rows and columns of the repeating black level pattern and so fixes how many values
   BlackLevel needs: 2 by 2 with one sample per pixel makes 4. */
#define TAG_BLACK_LEVEL_REPEAT_DIM             50713u /* BlackLevelRepeatDim */
#define TAG_BLACK_LEVEL                        50714u /* BlackLevel */
#define TAG_BLACK_LEVEL_DELTA_H                50715u /* BlackLevelDeltaH */
#define TAG_BLACK_LEVEL_DELTA_V                50716u /* BlackLevelDeltaV */
#define TAG_WHITE_LEVEL                        50717u /* WhiteLevel */
#define TAG_DEFAULT_SCALE                      50718u /* DefaultScale */
/* Placed beside DefaultScale by meaning, although its number falls between 50779 and 50781. The
   list is therefore not in strict numeric order, and code must not rely on it being sorted. */
#define TAG_BEST_QUALITY_SCALE                 50780u /* BestQualityScale */
#define TAG_DEFAULT_CROP_ORIGIN                50719u /* DefaultCropOrigin */
#define TAG_DEFAULT_CROP_SIZE                  50720u /* DefaultCropSize */
/* Belongs with CalibrationIlluminant1, as ColorMatrix2 does with CalibrationIlluminant2: each
   matrix holds for the light source named by the tag with the same digit. */
#define TAG_COLOR_MATRIX1                      50721u /* ColorMatrix1 */
#define TAG_COLOR_MATRIX2                      50722u /* ColorMatrix2 */
#define TAG_CAMERA_CALIBRATION1                50723u /* CameraCalibration1 */
#define TAG_CAMERA_CALIBRATION2                50724u /* CameraCalibration2 */
#define TAG_REDUCTION_MATRIX1                  50725u /* ReductionMatrix1 */
#define TAG_REDUCTION_MATRIX2                  50726u /* ReductionMatrix2 */
#define TAG_ANALOG_BALANCE                     50727u /* AnalogBalance */
#define TAG_AS_SHOT_NEUTRAL                    50728u /* AsShotNeutral */
/* An alternative to AsShotNeutral: the same white balance given as chromaticity coordinates
   instead of camera color values. A file should carry one of the two, not both. */
#define TAG_AS_SHOT_WHITE_XY                   50729u /* AsShotWhiteXY */
#define TAG_BASELINE_EXPOSURE                  50730u /* BaselineExposure */
#define TAG_BASELINE_NOISE                     50731u /* BaselineNoise */
#define TAG_BASELINE_SHARPNESS                 50732u /* BaselineSharpness */
#define TAG_BAYER_GREEN_SPLIT                  50733u /* BayerGreenSplit */
#define TAG_LINEAR_RESPONSE_LIMIT              50734u /* LinearResponseLimit */
#define TAG_CAMERA_SERIAL_NUMBER               50735u /* CameraSerialNumber */
#define TAG_LENS_INFO                          50736u /* LensInfo */
#define TAG_CHROMA_BLUR_RADIUS                 50737u /* ChromaBlurRadius */
#define TAG_ANTI_ALIAS_STRENGTH                50738u /* AntiAliasStrength */
#define TAG_SHADOW_SCALE                       50739u /* ShadowScale */
#define TAG_DNG_PRIVATE_DATA                   50740u /* DNGPrivateData */
#define TAG_MAKER_NOTE_SAFETY                  50741u /* MakerNoteSafety */
#define TAG_CALIBRATION_ILLUMINANT1            50778u /* CalibrationIlluminant1 */
#define TAG_CALIBRATION_ILLUMINANT2            50779u /* CalibrationIlluminant2 */
#define TAG_RAW_DATA_UNIQUE_ID                 50781u /* RawDataUniqueID */
#define TAG_ORIGINAL_RAW_FILE_NAME             50827u /* OriginalRawFileName */
#define TAG_ORIGINAL_RAW_FILE_DATA             50828u /* OriginalRawFileData */
/* Four numbers in the order top, left, bottom, right. Width is the fourth minus the second, not a
   stored value. */
#define TAG_ACTIVE_AREA                        50829u /* ActiveArea */
#define TAG_MASKED_AREAS                       50830u /* MaskedAreas */
#define TAG_AS_SHOT_ICC_PROFILE                50831u /* AsShotICCProfile */
#define TAG_AS_SHOT_PRE_PROFILE_MATRIX         50832u /* AsShotPreProfileMatrix */
#define TAG_CURRENT_ICC_PROFILE                50833u /* CurrentICCProfile */
#define TAG_CURRENT_PRE_PROFILE_MATRIX         50834u /* CurrentPreProfileMatrix */

/* EXIF private directory tags */
#define TAG_EXPOSURE_TIME                      33434u /* ExposureTime */
#define TAG_F_NUMBER                           33437u /* FNumber */
#define TAG_EXPOSURE_PROGRAM                   34850u /* ExposureProgram */
#define TAG_SPECTRAL_SENSITIVITY               34852u /* SpectralSensitivity */
#define TAG_ISO_SPEED_RATINGS                  34855u /* ISOSpeedRatings */
#define TAG_OPTOELECTRIC_CONVERSION_FACTOR     34856u /* OptoelectricConversionFactor */
#define TAG_EXIF_VERSION                       36864u /* ExifVersion */
#define TAG_DATE_TIME_ORIGINAL                 36867u /* DateTimeOriginal */
#define TAG_DATE_TIME_DIGITIZED                36868u /* DateTimeDigitized */
#define TAG_COMPONENTS_CONFIGURATION           37121u /* ComponentsConfiguration */
#define TAG_COMPRESSED_BITS_PER_PIXEL          37122u /* CompressedBitsPerPixel */
/* A logarithmic APEX value, not seconds: the time is 2 to the power of minus the value, so 7 means
   1/128 s. ExposureTime holds the seconds directly. */
#define TAG_SHUTTER_SPEED_VALUE                37377u /* ShutterSpeedValue */
/* Also an APEX value: the f-number is the square root of 2 raised to it, so 4 means f/4 and 6
   means f/8. FNumber holds the f-number directly. */
#define TAG_APERTURE_VALUE                     37378u /* ApertureValue */
#define TAG_BRIGHTNESS_VALUE                   37379u /* BrightnessValue */
#define TAG_EXPOSURE_BIAS_VALUE                37380u /* ExposureBiasValue */
#define TAG_MAX_APERTURE_VALUE                 37381u /* MaxApertureValue */
#define TAG_SUBJECT_DISTANCE                   37382u /* SubjectDistance */
#define TAG_METERING_MODE                      37383u /* MeteringMode */
#define TAG_LIGHT_SOURCE                       37384u /* LightSource */
/* A bit field with bit 0 telling whether the flash fired, so test that bit instead of comparing
   the whole value with 1. */
#define TAG_FLASH                              37385u /* Flash */
#define TAG_FOCAL_LENGTH                       37386u /* FocalLength */
#define TAG_SUBJECT_AREA                       37396u /* SubjectArea */
#define TAG_MAKER_NOTE                         37500u /* MakerNote */
/* The first 8 bytes name the character code of the text that follows, so the value cannot be
   treated as a plain C string. */
#define TAG_USER_COMMENT                       37510u /* UserComment */
/* Digits of the fraction of a second that completes DateTime. They are read as decimals, so "5"
   means half a second and "05" a twentieth. */
#define TAG_SUB_SEC_TIME                       37520u /* SubSecTime */
#define TAG_SUB_SEC_TIME_ORIGINAL              37521u /* SubSecTimeOriginal */
#define TAG_SUB_SEC_TIME_DIGITIZED             37522u /* SubSecTimeDigitized */
#define TAG_FLASHPIX_VERSION                   40960u /* FlashpixVersion */
#define TAG_COLOR_SPACE                        40961u /* ColorSpace */
#define TAG_PIXEL_X_DIMENSION                  40962u /* PixelXDimension */
#define TAG_PIXEL_Y_DIMENSION                  40963u /* PixelYDimension */
#define TAG_RELATED_SOUND_FILE                 40964u /* RelatedSoundFile */
#define TAG_FLASH_ENERGY                       41483u /* FlashEnergy */
#define TAG_SPATIAL_FREQUENCY_RESPONSE         41484u /* SpatialFrequencyResponse */
#define TAG_FOCAL_PLANE_X_RESOLUTION           41486u /* FocalPlaneXResolution */
#define TAG_FOCAL_PLANE_Y_RESOLUTION           41487u /* FocalPlaneYResolution */
/* Applies to the two focal plane resolutions alone and is independent of ResolutionUnit, which
   describes the printed or displayed size. */
#define TAG_FOCAL_PLANE_RESOLUTION_UNIT        41488u /* FocalPlaneResolutionUnit */
#define TAG_SUBJECT_LOCATION                   41492u /* SubjectLocation */
#define TAG_EXPOSURE_INDEX                     41493u /* ExposureIndex */
#define TAG_SENSING_METHOD                     41495u /* SensingMethod */
#define TAG_FILE_SOURCE                        41728u /* FileSource */
#define TAG_SCENE_TYPE                         41729u /* SceneType */
#define TAG_CFA_PATTERN                        41730u /* CFAPattern */
#define TAG_CUSTOM_RENDERED                    41985u /* CustomRendered */
#define TAG_EXPOSURE_MODE                      41986u /* ExposureMode */
#define TAG_WHITE_BALANCE                      41987u /* WhiteBalance */
#define TAG_DIGITAL_ZOOM_RATIO                 41988u /* DigitalZoomRatio */
#define TAG_FOCAL_LENGTH_IN35MM_FILM           41989u /* FocalLengthIn35mmFilm */
#define TAG_SCENE_CAPTURE_TYPE                 41990u /* SceneCaptureType */
#define TAG_GAIN_CONTROL                       41991u /* GainControl */
#define TAG_CONTRAST                           41992u /* Contrast */
#define TAG_SATURATION                         41993u /* Saturation */
#define TAG_SHARPNESS                          41994u /* Sharpness */
#define TAG_DEVICE_SETTING_DESCRIPTION         41995u /* DeviceSettingDescription */
#define TAG_SUBJECT_DISTANCE_RANGE             41996u /* SubjectDistanceRange */
#define TAG_IMAGE_UNIQUE_ID                    42016u /* ImageUniqueID */

/* Codec-private tags */
#define TAG_GROUP3_OPTIONS                     292u /* Group3Options */
#define TAG_GROUP4_OPTIONS                     293u /* Group4Options */
/* Describes a transformation made on the samples before compression and undone after
   decompression. A reader that ignores it decodes without an error but gets wrong pixels. */
#define TAG_PREDICTOR                          317u /* Predictor */
#define TAG_BAD_FAX_LINES                      326u /* BadFaxLines */
#define TAG_CLEAN_FAX_DATA                     327u /* CleanFaxData */
#define TAG_CONSECUTIVE_BAD_FAX_LINES          328u /* ConsecutiveBadFaxLines */
#define TAG_FAX_RECV_PARAMS                    34908u /* FaxRecvParams */
#define TAG_FAX_SUB_ADDRESS                    34909u /* FaxSubAddress */
#define TAG_FAX_RECV_TIME                      34910u /* FaxRecvTime */
#define TAG_FAX_DCS                            34911u /* FaxDcs */

/* Pseudo-tags: codec settings above 65535, never stored in a file */
#define TAG_FAX_MODE                           65536u /* FaxMode */
/* Pseudo-tag numbers need more than 16 bits. Kept in a uint16_t, 65538 would become 2 and
   FaxMode's 65536 would become 0, so variables that hold tag numbers must be wider. */
#define TAG_JPEG_COLOR_MODE                    65538u /* request for RGB from YCbCr JPEG */
#define TAG_FAX_FILL_FUNC                      65540u /* FaxFillFunc */
#define TAG_ORLO_LOG_DATA_FMT                  65560u /* OrloLogDataFmt */
#define TAG_ORLO_LOG_ENCODE                    65561u /* OrloLogEncode */

/* SubfileType */
#define SUBFILE_TYPE_REDUCED_IMAGE             0x1
/* These are bits and may be combined: a reduced version of one page of a document is 0x1 | 0x2 =
   0x3. Test them with &, not ==. */
#define SUBFILE_TYPE_PAGE                      0x2
#define SUBFILE_TYPE_MASK                      0x4

/* OldSubfileType */
#define OLD_SUBFILE_TYPE_IMAGE                 1
#define OLD_SUBFILE_TYPE_REDUCED_IMAGE         2
#define OLD_SUBFILE_TYPE_PAGE                  3

/* Compression */
#define COMPRESSION_NONE                       1
#define COMPRESSION_CCITT_RLE                  2
#define COMPRESSION_CCITT_FAX3                 3
#define COMPRESSION_CCITT_FAX4                 4
#define COMPRESSION_LZW                        5
/* Codes 6 and 7 both mean JPEG data, but they store it in different ways, so a decoder for one
   cannot simply be used for the other. */
#define COMPRESSION_OLD_JPEG                   6
#define COMPRESSION_JPEG                       7
#define COMPRESSION_ADOBE_DEFLATE              8
#define COMPRESSION_NEXT                       32766
/* The same run-length coding as COMPRESSION_CCITT_RLE, except that rows begin on 16-bit word
   boundaries instead of byte boundaries. */
#define COMPRESSION_CCITT_RLEW                 32771
#define COMPRESSION_PACKBITS                   32773
#define COMPRESSION_THUNDERSCAN                32809
#define COMPRESSION_PIXARLOG                   32909
/* Names the same zlib-format data as COMPRESSION_ADOBE_DEFLATE. Both codes occur in files, so a
   check for deflate has to accept 8 and 32946. */
#define COMPRESSION_DEFLATE                    32946
#define COMPRESSION_JBIG                       34661
#define COMPRESSION_ORLO_LOG                   34676
#define COMPRESSION_ORLO_LOG24                 34677

/* PhotometricInterpretation */
#define PHOTOMETRIC_MIN_IS_WHITE               0
/* Differs from MIN_IS_WHITE in direction alone: an 8-bit 0 is black here and white there. Mixing
   up the two gives a negative image. */
#define PHOTOMETRIC_MIN_IS_BLACK               1
#define PHOTOMETRIC_RGB                        2
#define PHOTOMETRIC_PALETTE                    3
#define PHOTOMETRIC_MASK                       4
#define PHOTOMETRIC_SEPARATED                  5
#define PHOTOMETRIC_YCBCR                      6
/* There is no constant for 7, so the values are not a contiguous range to loop over or index by.
   In 8-bit data a* and b* are signed here, while ICCLAB stores them unsigned with 128 added. */
#define PHOTOMETRIC_CIELAB                     8
#define PHOTOMETRIC_ICCLAB                     9
#define PHOTOMETRIC_ITULAB                     10
#define PHOTOMETRIC_LOGL                       32844
#define PHOTOMETRIC_LOGLUV                     32845

/* Threshholding */
#define THRESHHOLDING_BILEVEL                  1
#define THRESHHOLDING_HALFTONE                 2
#define THRESHHOLDING_ERROR_DIFFUSE            3

/* FillOrder */
#define FILL_ORDER_MSB2LSB                     1
/* The leftmost pixel of a 1-bit row is in the lowest bit: a first byte of 0x01 marks the pixel
   that 0x80 marks under MSB2LSB. */
#define FILL_ORDER_LSB2MSB                     2

/* Orientation */
#define ORIENTATION_TOP_LEFT                   1
/* The first word names the visual side where row 0 lies, the second the side of column 0. This
   value is thus a left-right mirror image. */
#define ORIENTATION_TOP_RIGHT                  2
#define ORIENTATION_BOTTOM_RIGHT               3
#define ORIENTATION_BOTTOM_LEFT                4
/* From this value up, rows and columns trade places, so the displayed size is swapped: a stored
   4000 by 3000 image is shown as 3000 by 4000. */
#define ORIENTATION_LEFT_TOP                   5
#define ORIENTATION_RIGHT_TOP                  6
#define ORIENTATION_RIGHT_BOTTOM               7
#define ORIENTATION_LEFT_BOTTOM                8

/* PlanarConfiguration */
#define PLANAR_CONFIGURATION_CONTIG            1
/* Each sample has its own plane with its own strips or tiles. An image with 4 strips per plane and
   3 samples has 12 strips, and strip indexes run through all of them. */
#define PLANAR_CONFIGURATION_SEPARATE          2

/* ResolutionUnit */
#define RESOLUTION_UNIT_NONE                   1
#define RESOLUTION_UNIT_INCH                   2
#define RESOLUTION_UNIT_CENTIMETER             3

/* GrayResponseUnit, ColorResponseUnit */
#define RESPONSE_UNIT_10S                      1
/* The unit is a power of ten: the value n divides the stored numbers by 10^n, here 10^2 = 100. */
#define RESPONSE_UNIT_100S                     2
#define RESPONSE_UNIT_1000S                    3
#define RESPONSE_UNIT_10000S                   4
#define RESPONSE_UNIT_100000S                  5

/* InkSet */
#define INK_SET_CMYK                           1
#define INK_SET_MULTI_INK                      2

/* ExtraSamples */
#define EXTRA_SAMPLES_UNSPECIFIED              0
/* Color values are already multiplied by alpha. A color of 200 at alpha 128 of 255 is stored as
   100 here and stays 200 with UNASSOC_ALPHA, so blending must not multiply a second time. */
#define EXTRA_SAMPLES_ASSOC_ALPHA              1
#define EXTRA_SAMPLES_UNASSOC_ALPHA            2

/* SampleFormat */
#define SAMPLE_FORMAT_UINT                     1
#define SAMPLE_FORMAT_INT                      2
#define SAMPLE_FORMAT_IEEEFP                   3
#define SAMPLE_FORMAT_VOID                     4
/* A sample is a real and an imaginary part, and BitsPerSample covers both: 32 bits are two 16-bit
   integers. */
#define SAMPLE_FORMAT_COMPLEX_INT              5
#define SAMPLE_FORMAT_COMPLEX_IEEEFP           6

/* YCbCrPositioning */
#define YCBCR_POSITIONING_CENTERED             1
#define YCBCR_POSITIONING_COSITED              2

/* Predictor */
#define PREDICTOR_NONE                         1
/* Each sample is stored as its difference from the same sample of the pixel to the left, so the
   values 10, 12, 15 become 10, 2, 3. Rows start afresh, and in contiguous RGB red is subtracted
   from red. */
#define PREDICTOR_HORIZONTAL                   2
/* Splits the floats of a row into bytes, groups the bytes by significance and then takes
   differences between bytes. It needs SampleFormat IEEEFP, as the steps make no sense for
   integers. */
#define PREDICTOR_FLOATING_POINT               3

/* Group3Options, Group4Options */
#define GROUP3_OPTIONS_2D_ENCODING             0x1
/* The three Group 3 options are bits that combine, for example 0x1 | 0x4 = 0x5 for two-dimensional
   coding with fill bits. */
#define GROUP3_OPTIONS_UNCOMPRESSED            0x2
#define GROUP3_OPTIONS_FILL_BITS               0x4
/* Has the same bit position as the Group 3 option, though it is stored under a different tag. */
#define GROUP4_OPTIONS_UNCOMPRESSED            0x2

/* CleanFaxData */
#define CLEAN_FAX_DATA_CLEAN                   0
#define CLEAN_FAX_DATA_REGENERATED             1
/* Bad lines are still present in the data, whereas REGENERATED means they occurred but were
   replaced by the receiver. */
#define CLEAN_FAX_DATA_UNCLEAN                 2

/* FaxMode pseudo-tag bits */
#define FAX_MODE_CLASSIC                       0x0
/* The modes from here on are bits and can be joined, as in NO_RTC | NO_EOL = 0x3. CLASSIC is the
   absence of them all, so it has to be tested with == 0, not with &. */
#define FAX_MODE_NO_RTC                        0x1
#define FAX_MODE_NO_EOL                        0x2
#define FAX_MODE_BYTE_ALIGN                    0x4
#define FAX_MODE_WORD_ALIGN                    0x8

/* OrloLogDataFmt pseudo-tag */
#define ORLO_LOG_DATA_FMT_FLOAT                0
#define ORLO_LOG_DATA_FMT_16BIT                1
#define ORLO_LOG_DATA_FMT_RAW                  2
/* These formats are plain numbers, not bits: 3 is a format of its own and not a union of 1 and 2. */
#define ORLO_LOG_DATA_FMT_8BIT                 3

/* OrloLogEncode pseudo-tag */
#define ORLO_LOG_ENCODE_NO_DITHER              0
#define ORLO_LOG_ENCODE_RANDOM_DITHER          1
/* clang-format on */

#endif /* RASTKIT_TAGS_H */
