/* The model pipeline's network runner, a module of its own opened with the first recognition
 * that needs it: OpenCV and the libraries it brings (protobuf, tbb, BLAS, LAPACK, Fortran's
 * runtime) would otherwise be mapped and bound at every start of every program that links the
 * recognizer. The module and the program meet at this C interface alone: no C++ type, exception
 * or allocation crosses it, so the two never disagree on a layout.
 *
 * A net runs one forward pass at a time; different nets may run on different threads at once.
 * Every call that can fail writes a message into `error` (always terminated, cut to
 * `error_size`) and answers null or nonzero. */
#ifndef QUORVANT_OCR_ONNX_MODULE_H
#define QUORVANT_OCR_ONNX_MODULE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised with every change of this interface; a module of another version is not used. */
#define QV_OCR_ONNX_ABI 1u
/* The entry's name, and the module's file name beside the program. */
#define QV_OCR_ONNX_ENTRY "quorvant_ocr_onnx"
#define QV_OCR_ONNX_FILE "quorvant_ocr_onnx.so"

typedef struct qv_onnx_net qv_onnx_net;

/* Rows from the top, 1 or 3 interleaved channels (RGB), tightly packed. */
typedef struct qv_onnx_image {
    const uint8_t* data;
    uint32_t width, height;
    int channels;
} qv_onnx_image;

/* One decoded character: its output class (1 to 96; 0, the blank, never appears) and its box in
 * whole pixels, right and bottom just past the last column and row. */
typedef struct qv_onnx_glyph {
    int cls;
    int left, top, right, bottom;
} qv_onnx_glyph;

/* Called once per text line, top to bottom; the glyphs live only for the call. */
typedef void (*qv_onnx_line_fn)(void* context, const qv_onnx_glyph* glyphs, size_t count);
/* The output tensor of `run`; shape and data live only for the call. */
typedef void (*qv_onnx_tensor_fn)(void* context, const int* shape, size_t dims, const float* data, size_t count);

typedef struct qv_onnx_api {
    uint32_t abi;
    /* A model read from its ONNX bytes, which the caller may free afterwards. */
    qv_onnx_net* (*net_new)(const uint8_t* bytes, size_t size, char* error, size_t error_size);
    void (*net_free)(qv_onnx_net* net);
    /* Whether the pair fits the pipeline: the detection model answers a map of its input's size,
     * the recognition model 97 classes a step. */
    int (*check_pair)(qv_onnx_net* detection, qv_onnx_net* recognition, char* error, size_t error_size);
    /* The page's text lines: words detected, grouped into lines, each line read. */
    int (*lines)(qv_onnx_net* detection, qv_onnx_net* recognition, const qv_onnx_image* image,
                 qv_onnx_line_fn line, void* context, char* error, size_t error_size);
    /* One forward pass of a model on a float tensor, for checking a model against a reference. */
    int (*run)(const uint8_t* model, size_t size, const int* shape, size_t dims, const float* data,
               qv_onnx_tensor_fn out, void* context, char* error, size_t error_size);
} qv_onnx_api;

/* The module's one exported call: its interface when it is of version `abi`, else null. The
 * program finds it by name (QV_OCR_ONNX_ENTRY) and never links it. */
const qv_onnx_api* quorvant_ocr_onnx(uint32_t abi);
typedef const qv_onnx_api* (*qv_onnx_entry_fn)(uint32_t abi);

#ifdef __cplusplus
}
#endif

#endif
