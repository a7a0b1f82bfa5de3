// Measures what a page hears: audio.rms(stream, ms) records `ms` of the stream's first audio
// track and answers its RMS level (0 for silence, about 0.1 to 0.3 for speech at full scale).
(function () {
  'use strict';

  async function rms(stream, ms) {
    const context = new AudioContext();
    await context.resume();
    const source = context.createMediaStreamSource(stream);
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    source.connect(analyser);
    const buffer = new Float32Array(analyser.fftSize);
    let sum = 0;
    let count = 0;
    const end = Date.now() + ms;
    while (Date.now() < end) {
      await new Promise((resolve) => setTimeout(resolve, 20));
      analyser.getFloatTimeDomainData(buffer);
      for (const v of buffer) sum += v * v;
      count += buffer.length;
    }
    source.disconnect();
    await context.close();
    const track = stream.getAudioTracks()[0];
    return {rms: count ? Math.sqrt(sum / count) : 0, live: !!track && track.readyState === 'live',
            label: track ? track.label : null};
  }

  async function error(promise) {
    try {
      await promise;
      return 'none';
    } catch (e) {
      return e && e.name ? e.name : String(e);
    }
  }

  window.audio = {rms, error};
})();
