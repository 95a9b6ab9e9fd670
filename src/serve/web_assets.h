#pragma once
// The page of `korvane serve` and the packages it loads, compiled into the executable
// (the table is generated from web/ and the npm packages by tools/embed_web.py).

struct WebAsset {
  const char* path;  // the URL path it is served at ("/", "/app.js", ...)
  const char* contentType;
  const unsigned char* data;
  long size;
};

// Every embedded file, sorted by path.
const WebAsset* webAssets(int& count);
// Their bytes together.
long webAssetBytes();
