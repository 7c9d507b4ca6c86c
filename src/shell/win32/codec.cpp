// The Windows build's PNG decoder, through the Windows Imaging Component.
#include "shell/codec.h"

#include <windows.h>

#include <wincodec.h>

#include "shell/win32/os/com.h"
#include "shell/win32/os/wide.h"

namespace qv::shell {
namespace {

Error wic_failure(const char* step, HRESULT hr) {
  return fail(win32::error_text(std::string("imagen PNG no válida (") + step + ")",
                                static_cast<std::uint32_t>(hr)));
}

}  // namespace

// Each object feeds the next: memory stream, PNG decoder, first frame, format converter. The
// pixels are pulled through the chain by CopyPixels at the end.
Result<Image> decode_png(std::span<const std::uint8_t> png) {
  using win32::Com;
  // Declared before the interface pointers so that it is destroyed after them: they must be
  // released before COM is shut down.
  win32::ComScope com;
  Com<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.put()));
  if (FAILED(hr)) return wic_failure("WIC", hr);
  Com<IWICStream> stream;
  hr = factory->CreateStream(stream.put());
  if (FAILED(hr)) return wic_failure("stream", hr);
  // The stream reads the caller's bytes in place, so png must stay valid until the pixels are
  // copied.
  hr = stream->InitializeFromMemory(const_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size()));
  if (FAILED(hr)) return wic_failure("stream", hr);
  Com<IWICBitmapDecoder> decoder;
  hr = factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.put());
  if (FAILED(hr)) return wic_failure("decoder", hr);
  hr = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
  if (FAILED(hr)) return wic_failure("cabecera", hr);
  Com<IWICBitmapFrameDecode> frame;
  hr = decoder->GetFrame(0, frame.put());
  if (FAILED(hr)) return wic_failure("imagen", hr);
  UINT width = 0;
  UINT height = 0;
  hr = frame->GetSize(&width, &height);
  // At the limit, 16384 x 16384 x 4 is 1 GiB, which still fits the UINT sizes passed to
  // CopyPixels. A bad size with a successful hr is reported as E_INVALIDARG, since the success
  // code would give a misleading text.
  if (FAILED(hr) || width == 0 || height == 0 || width > 16384 || height > 16384) {
    return wic_failure("tamaño", FAILED(hr) ? hr : E_INVALIDARG);
  }
  Com<IWICFormatConverter> converter;
  hr = factory->CreateFormatConverter(converter.put());
  if (FAILED(hr)) return wic_failure("conversión", hr);
  // Palette, grey and 16-bit PNGs all become 8-bit RGBA with alpha not premultiplied.
  hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone,
                             nullptr, 0.0, WICBitmapPaletteTypeCustom);
  if (FAILED(hr)) return wic_failure("conversión", hr);

  Image out;
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  // A null rectangle means the whole picture; rows are width * 4 bytes with no padding.
  hr = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(out.rgba.size()),
                             out.rgba.data());
  if (FAILED(hr)) return wic_failure("píxeles", hr);
  return out;
}

}  // namespace qv::shell
