// Result codes of the imaging kit. Success is 1 (IMG_SUCCESS); every failure is
// a negative code that the raster layer turns into its error text.
#pragma once

#define IMG_SUCCESS 1

#define IMG_ERR_NO_MEMORY (-1)        // allocation failed, or a page would exceed the size cap
#define IMG_ERR_NO_BITMAP (-2)        // the page has no pixel data
#define IMG_ERR_MEMORY_TOO_LOW (-3)   // a work buffer could not be allocated
#define IMG_ERR_FILE_WRITE (-5)
#define IMG_ERR_FILE_READ (-7)
#define IMG_ERR_FILE_FORMAT (-9)      // format not recognised
#define IMG_ERR_FILE_NOT_FOUND (-10)
#define IMG_ERR_INV_RANGE (-11)       // index (page, row, column) outside its range
#define IMG_ERR_IMAGE_TYPE (-12)      // bits per pixel not handled by the operation
#define IMG_ERR_INV_PARAMETER (-13)
#define IMG_ERR_FILE_OPEN (-14)
#define IMG_ERR_NO_REGION (-15)       // the operation needs a region and the page has none
#define IMG_ERR_USER_ABORT (-29)      // a callback asked to stop

// Value of ImgPage::GetPixelColor when the pixel cannot be read.
#define IMG_PIXEL_ERROR 0x80000000u
// Flag of a colour value that is a palette index (low byte) rather than a COLORREF.
#define IMG_PALETTE_INDEX 0x01000000u
