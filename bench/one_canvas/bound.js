// The browser benchmark's lower bound: a page that does the least a key can cost, filling one
// canvas of the page's size in device pixels with a picture made beforehand, alternating
// between two so that every key changes every pixel.
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', {alpha: false});
  const width = Math.round(window.innerWidth * window.devicePixelRatio);
  const height = Math.round(window.innerHeight * window.devicePixelRatio);
  canvas.width = width;
  canvas.height = height;
  canvas.style.width = window.innerWidth + 'px';
  canvas.style.height = window.innerHeight + 'px';
  const pictures = [0x20, 0xa0].map((shade) => {
    const picture = new ImageData(width, height);
    for (let i = 0; i < picture.data.length; i += 4) {
      picture.data[i] = shade;
      picture.data[i + 1] = (i >> 2) & 0xff;
      picture.data[i + 2] = shade ^ 0xff;
      picture.data[i + 3] = 0xff;
    }
    return picture;
  });
  let next = 0;
  const page = {frames: 0, present() {}};
  document.addEventListener('keydown', (e) => {
    e.preventDefault();
    context.putImageData(pictures[next], 0, 0);
    next ^= 1;
    ++page.frames;
    page.present();
  });
  window.telskar = page;
})();
