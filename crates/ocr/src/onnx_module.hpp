#pragma once
// The model pipeline lives in a module of its own (runtime/onnx.cpp), opened on the first load
// of ONNX models: OpenCV's network runtime and what it brings (protobuf, LAPACK, BLAS, the
// threading library) would otherwise be mapped and bound at every start of every program that
// links the engine. The module hands out its two calls through one C entry point.

#include <cstdint>
#include <memory>
#include <span>

#include "backend.hpp"
#include "onnx_run.hpp"

namespace quorvant_ocr {

struct OnnxCalls {
    OcrResult<std::shared_ptr<const Backend>> (*load)(const Models& models);
    OcrResult<Tensor> (*run)(std::span<const std::uint8_t> model, const Tensor& input);
};

// The name of the module's entry point, declared below.
inline constexpr const char* kOnnxEntry = "quorvant_ocr_onnx_calls";

}  // namespace quorvant_ocr

extern "C" const quorvant_ocr::OnnxCalls* quorvant_ocr_onnx_calls();
