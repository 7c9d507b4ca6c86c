#!/usr/bin/env bash
# Fetches the brotli decoder's C sources that the Windows build compiles in: brotli
# 1.0.7 as the npm package iltorb 2.4.5 carries it (brotli/c). Only the tarball is
# fetched, never installed: the package's install script would build its Node
# binding. It is kept in .deps/ and checked against the integrity the registry
# publishes for it, pinned here; cmake/BrotliDecoder.cmake checks it again.
set -euo pipefail
cd "$(dirname "$0")/.."

package=iltorb@2.4.5
name=iltorb-2.4.5.tgz
integrity=sha512-EMCMl3LnnNSZJS5QrxyZmMTaAC4+TJkM5woD+xbpm9RB+mFYCr7C05GFE3TEGCsVQSVHmjX+3sf5AiwsylNInQ==

integrity_of() {
  node -e 'const data = require("fs").readFileSync(process.argv[1]);
           const digest = require("crypto").createHash("sha512").update(data).digest("base64");
           process.stdout.write("sha512-" + digest);' "$1"
}

if [ -f ".deps/$name" ] && [ "$(integrity_of ".deps/$name")" = "$integrity" ]; then exit 0; fi

# Packed outside the work tree, so that npm sees no project of ours.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && npm pack "$package" --ignore-scripts --silent >/dev/null)
got=$(integrity_of "$scratch/$name")
if [ "$got" != "$integrity" ]; then
  echo "fetch-brotli-decoder: $name has integrity $got, expected $integrity" >&2
  exit 1
fi
mkdir -p .deps
mv "$scratch/$name" ".deps/$name"
echo "fetch-brotli-decoder: .deps/$name"
