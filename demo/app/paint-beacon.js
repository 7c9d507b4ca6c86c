// For benchmarks only (the servers add it to the page when asked): tells the server
// when the page first drew content, with its navigation's timings so that the
// server can place that moment on its own clock, and the size it was drawn at.
'use strict';
(() => {
  function report(paint) {
    const body = JSON.stringify({
      paint: paint.startTime,

      timeOrigin: performance.timeOrigin,
      viewport: `${innerWidth}x${innerHeight}`,
      scale: devicePixelRatio,
    });
    if (!navigator.sendBeacon('/bench/paint', body)) {
      fetch('/bench/paint', { method: 'POST', body, keepalive: true }).catch(() => {});
    }
  }
  new PerformanceObserver((list, observer) => {
    const first = list.getEntriesByName('first-contentful-paint')[0];
    if (!first) return;
    observer.disconnect();
    report(first);
  }).observe({ type: 'paint', buffered: true });
})();
