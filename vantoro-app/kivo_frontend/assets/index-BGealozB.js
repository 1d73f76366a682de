// Module preloading for engines that do not know rel="modulepreload": each
// such link, present now or added later, is fetched once the way the module
// loader would fetch it, so the module is in the cache when it is imported.
(() => {
  const probe = document.createElement("link").relList;
  if (probe && probe.supports && probe.supports("modulepreload")) return;

  const fetchOptions = (link) => ({
    integrity: link.integrity || undefined,
    referrerPolicy: link.referrerPolicy || undefined,
    credentials:
      link.crossOrigin === "use-credentials"
        ? "include"
        : link.crossOrigin === "anonymous"
          ? "omit"
          : "same-origin",
  });

  const preload = (link) => {
    if (link.dataset.preloaded) return;
    link.dataset.preloaded = "1";
    fetch(link.href, fetchOptions(link)).catch(() => {});
  };

  const isPreload = (node) => node.tagName === "LINK" && node.rel === "modulepreload";

  document.querySelectorAll('link[rel="modulepreload"]').forEach(preload);
  new MutationObserver((records) => {
    for (const r of records) for (const n of r.addedNodes) if (isPreload(n)) preload(n);
  }).observe(document, { childList: true, subtree: true });
})();
