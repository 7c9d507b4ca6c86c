// For benchmarks only (the servers add it to the page when asked): tells the server
// when the page first drew content, as its time origin (wall clock) and the paint's
// time after it, so that the server can place it on its own clock, and the size it
// was drawn at.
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
